#include "PathAgreement.h"

#include "ZelDSP/ZelComp.h"

// The compressor's settled blocks (glides that hold still, shared reductions of
// linked channels, quiet levels without their logarithm, reductions run without
// their limits, gains kept while the reduction holds) give what its plain blocks
// give, feed-forward and feedback, on up to ten channels with one absent.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

zel::CompParameters freshComp (Random& random)
{
    zel::CompParameters p;
    p.enabled = ! chance (random, 0.05);
    p.thresholdDb = chance (random, 0.1) ? -80.0f : draw (random, -60.0f, 0.0f);
    p.ratio = chance (random, 0.2) ? 100.0f : draw (random, 1.0f, 20.0f);
    p.attackMs = chance (random, 0.2) ? 0.01f : draw (random, 0.1f, 80.0f);
    // Short releases let reductions decay into the flush within a stretch.
    p.releaseMs = chance (random, 0.3) ? draw (random, 1.0f, 5.0f) : draw (random, 1.0f, 800.0f);
    p.knee = drawInt (random, 0, 2);
    p.makeupDb = draw (random, -6.0f, 18.0f);
    p.mix = chance (random, 0.5) ? 1.0f : draw (random, 0.0f, 1.0f);
    p.feedback = chance (random, 0.2);
    p.thrust = drawInt (random, 0, 2);
    p.link = chance (random, 0.5) ? 1.0f : draw (random, 0.0f, 1.0f);
    return p;
}

void moveComp (Random& random, zel::CompParameters& p)
{
    switch (drawInt (random, 0, 9))
    {
        case 0: p.thresholdDb = draw (random, -60.0f, 0.0f); break;
        case 1: p.ratio = draw (random, 1.0f, 20.0f); break;
        case 2: p.makeupDb = draw (random, -6.0f, 18.0f); break;
        case 3: p.mix = draw (random, 0.0f, 1.0f); break;
        case 4: p.link = draw (random, 0.0f, 1.0f); break;
        case 5: p.knee = drawInt (random, 0, 2); break;
        case 6: p.thrust = drawInt (random, 0, 2); break;
        case 7: p.feedback = ! p.feedback; break;
        case 8: p.releaseMs = draw (random, 1.0f, 300.0f); break;
        default: p.attackMs = draw (random, 0.1f, 80.0f); break;
    }
}
} // namespace

TEST (ZelCompPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelComp, zel::CompParameters> pathCase;
    pathCase.fresh = freshComp;
    pathCase.move = moveComp;
    pathCase.publish = [] (const zel::ZelComp& c, std::vector<float>& trace) { trace.push_back (c.gainReductionDb()); };
    pathCase.maxChannels = 10;
    zeltest::expectPathsAgree (pathCase, 24);
}
