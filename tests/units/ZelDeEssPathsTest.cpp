#include "PathAgreement.h"

#include "ZelDSP/ZelDeEss.h"

// The de-esser's settled blocks (a frequency that holds still keeping its
// coefficients, sines and cosines kept while the angle holds, glides that hold
// still, quiet passes without their logarithms, gains kept while the reduction
// holds) give what its plain blocks give, in every mode, on up to ten channels
// with one absent.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

zel::DeEssParameters freshDeEss (Random& random)
{
    zel::DeEssParameters p;
    p.enabled = ! chance (random, 0.05);
    // Now and then above 0.4 x the rate, which limits it.
    p.frequencyHz = chance (random, 0.1) ? 30000.0f : draw (random, 500.0f, 16000.0f);
    p.thresholdDb = chance (random, 0.1) ? -80.0f : draw (random, -60.0f, 0.0f);
    p.rangeDb = chance (random, 0.1) ? 0.0f : draw (random, 0.0f, 36.0f);
    p.mode = drawInt (random, -1, 2);
    p.filter = drawInt (random, -1, 2);
    p.listen = chance (random, 0.15);
    p.ratio = chance (random, 0.1) ? 1.0f : draw (random, 1.0f, 30.0f);
    p.attackMs = chance (random, 0.2) ? 0.01f : draw (random, 0.05f, 100.0f);
    // Short releases let envelopes decay into the flush within a stretch.
    p.releaseMs = chance (random, 0.3) ? draw (random, 1.0f, 5.0f) : draw (random, 1.0f, 1000.0f);
    return p;
}

void moveDeEss (Random& random, zel::DeEssParameters& p)
{
    switch (drawInt (random, 0, 7))
    {
        case 0: p.frequencyHz = draw (random, 500.0f, 16000.0f); break;
        case 1: p.thresholdDb = draw (random, -60.0f, 0.0f); break;
        case 2: p.rangeDb = draw (random, 0.0f, 36.0f); break;
        case 3: p.ratio = draw (random, 1.0f, 30.0f); break;
        case 4: p.mode = 1 - p.mode; break;
        case 5: p.filter = 1 - p.filter; break;
        case 6: p.listen = ! p.listen; break;
        default: p.releaseMs = draw (random, 1.0f, 300.0f); break;
    }
}
} // namespace

TEST (ZelDeEssPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelDeEss, zel::DeEssParameters> pathCase;
    pathCase.fresh = freshDeEss;
    pathCase.move = moveDeEss;
    pathCase.publish = [] (const zel::ZelDeEss& d, std::vector<float>& trace) { trace.push_back (d.gainReductionDb()); };
    pathCase.maxChannels = 10;
    zeltest::expectPathsAgree (pathCase, 24);
}
