#include "PathAgreement.h"

#include "ZelEffects/ZelVerb.h"

// The reverb's settled stretches (glides filled at once, a held pre-delay read and
// written as one run, coefficients of unchanged settings kept, the recursions run
// without their flushes unless one would act) give what stretches of one sample
// with nothing skipped give, with sizes, decays, pre-delays and levels changed
// mid-render and tails decaying into tiny values.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

// Pre-delays around the 0.01 ms below which the signal goes round the pre-delay,
// as short as a stretch (one to a few dozen samples), and long.
float drawPredelayMs (Random& random)
{
    return zeltest::drawInOneOf (random, { { 0.0f, 0.02f }, { 0.01f, 1.0f }, { 1.0f, 500.0f } });
}

zel::VerbParameters freshVerb (Random& random)
{
    zel::VerbParameters p;
    p.enabled = ! chance (random, 0.1);
    p.size = draw (random, 0.0f, 1.0f);
    p.decaySeconds = chance (random, 0.3) ? draw (random, 0.1f, 0.5f) : draw (random, 0.5f, 30.0f);
    p.predelayMs = drawPredelayMs (random);
    p.dampingHz = draw (random, 100.0f, 20000.0f);
    p.lowcutHz = draw (random, 10.0f, 2000.0f);
    p.width = draw (random, 0.0f, 2.0f);
    p.duck = chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 1.0f);
    p.mix = draw (random, 0.0f, 1.0f);
    return p;
}

void moveVerb (Random& random, zel::VerbParameters& p)
{
    switch (drawInt (random, 0, 8))
    {
        case 0: p.size = draw (random, 0.0f, 1.0f); break;
        case 1: p.decaySeconds = draw (random, 0.1f, 30.0f); break;
        case 2: p.mix = draw (random, 0.0f, 1.0f); break;
        case 3: p.predelayMs = drawPredelayMs (random); break;
        case 4: p.width = draw (random, 0.0f, 2.0f); break;
        case 5: p.duck = draw (random, 0.0f, 1.0f); break;
        case 6: p.enabled = ! p.enabled; break;
        case 7: p.dampingHz = draw (random, 100.0f, 20000.0f); break;
        default: p.lowcutHz = draw (random, 10.0f, 2000.0f); break;
    }
}
} // namespace

TEST (ZelVerbPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelVerb, zel::VerbParameters> pathCase;
    pathCase.fresh = freshVerb;
    pathCase.move = moveVerb;
    zeltest::expectPathsAgree (pathCase, 16);
}
