#include "PathAgreement.h"

#include "ZelEffects/ZelDelay.h"

// The delay's settled stretches (long stretches, fixed read taps, glides filled at
// once, filters and envelope run without their flushes unless one would act) give
// what stretches of one sample with nothing skipped give: in every mode, at free
// and synced times from one sample to seconds, with times, modes and levels
// changed mid-render and repeats decaying into tiny values.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

// Mostly short times, so that echoes (and their decays) come back many times
// within a session; some down to a sample, where stretches shrink to one sample.
float drawTimeMs (Random& random)
{
    return zeltest::drawInOneOf (random, { { 0.0f, 2.0f }, { 2.0f, 40.0f }, { 40.0f, 400.0f }, { 400.0f, 1500.0f } });
}

zel::DelayParameters freshDelay (Random& random)
{
    zel::DelayParameters p;
    p.enabled = ! chance (random, 0.1);
    p.timeMs = drawTimeMs (random);
    p.feedback = chance (random, 0.2) ? 0.95f : draw (random, 0.0f, 0.95f);
    p.mix = draw (random, 0.0f, 1.0f);
    p.mode = drawInt (random, 0, 2);
    p.lowcutHz = draw (random, 10.0f, 2000.0f);
    p.highcutHz = draw (random, 300.0f, 20000.0f);
    p.duck = chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 1.0f);
    p.sync = chance (random, 0.25);
    p.division = drawInt (random, 0, 6);
    p.tempoBpm = draw (random, 20.0f, 400.0f);
    return p;
}

void moveDelay (Random& random, zel::DelayParameters& p)
{
    switch (drawInt (random, 0, 8))
    {
        case 0:
        case 1: p.timeMs = drawTimeMs (random); break;
        case 2: p.feedback = draw (random, 0.0f, 0.95f); break;
        case 3: p.mix = draw (random, 0.0f, 1.0f); break;
        case 4: p.mode = drawInt (random, 0, 2); break;
        case 5: p.duck = draw (random, 0.0f, 1.0f); break;
        case 6: p.enabled = ! p.enabled; break;
        case 7: p.tempoBpm = draw (random, 20.0f, 400.0f); p.division = drawInt (random, 0, 6); break;
        default: p.lowcutHz = draw (random, 10.0f, 2000.0f); p.highcutHz = draw (random, 300.0f, 20000.0f); break;
    }
}
} // namespace

TEST (ZelDelayPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelDelay, zel::DelayParameters> pathCase;
    pathCase.fresh = freshDelay;
    pathCase.move = moveDelay;
    zeltest::expectPathsAgree (pathCase, 24);
}
