#include "PathAgreement.h"

#include "ZelEQ/ZelEQ.h"

// The equaliser's settled stretches (stretches running past coefficient steps that
// change nothing, flat bands with empty state left out) give what stretches of one
// sample with every band run give: with bands of every type, flat bands that still
// hold state, gains and frequencies moved mid-render and the unit switched off and on.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

void drawBand (Random& random, zel::EqBandParameters& band)
{
    band.type = drawInt (random, 0, 6);
    band.frequencyHz = std::exp (draw (random, std::log (20.0f), std::log (20000.0f)));
    band.gainDb = chance (random, 0.3) ? 0.0f : draw (random, -24.0f, 24.0f);  // 0 dB: a flat bell or shelf
    band.q = draw (random, 0.1f, 18.0f);
}

zel::EqParameters freshEQ (Random& random)
{
    zel::EqParameters p;
    p.enabled = ! chance (random, 0.1);
    for (auto& band : p.band)
        drawBand (random, band);
    return p;
}

void moveEQ (Random& random, zel::EqParameters& p)
{
    auto& band = p.band[static_cast<std::size_t> (drawInt (random, 0, zel::EqParameters::bandCount - 1))];
    switch (drawInt (random, 0, 4))
    {
        case 0: band.gainDb = chance (random, 0.3) ? 0.0f : draw (random, -24.0f, 24.0f); break;
        case 1: band.frequencyHz = std::exp (draw (random, std::log (20.0f), std::log (20000.0f))); break;
        case 2: drawBand (random, band); break;
        case 3: band.q = draw (random, 0.1f, 18.0f); break;
        default: p.enabled = ! p.enabled; break;
    }
}
} // namespace

TEST (ZelEQPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelEQ, zel::EqParameters> pathCase;
    pathCase.fresh = freshEQ;
    pathCase.move = moveEQ;
    zeltest::expectPathsAgree (pathCase, 16);
}
