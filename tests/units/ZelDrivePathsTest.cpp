#include "PathAgreement.h"

#include "ZelEffects/ZelDrive.h"

// The drive's settled passes (parameter arrays left as they stand, chained curve
// segments under a steady gain and bias, filters run without their flushes) give
// what its gliding passes give, for every style, through style crossfades, the
// on/off fade with its clearing, and decays into tiny values.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

zel::DriveParameters freshDrive (Random& random)
{
    zel::DriveParameters p;
    p.enabled = ! chance (random, 0.1);
    p.driveDb = chance (random, 0.15) ? 0.0f : draw (random, 0.0f, 48.0f);
    p.toneHz = chance (random, 0.1) ? 1.0e6f : draw (random, 100.0f, 20000.0f); // now and then above 0.45 x rate
    p.bias = chance (random, 0.4) ? 0.0f : draw (random, -1.0f, 1.0f);
    p.outputDb = draw (random, -36.0f, 24.0f);
    p.mix = chance (random, 0.3) ? 1.0f : draw (random, 0.0f, 1.0f);
    p.style = drawInt (random, 0, 5);
    return p;
}

void moveDrive (Random& random, zel::DriveParameters& p)
{
    switch (drawInt (random, 0, 7))
    {
        case 0: p.driveDb = draw (random, 0.0f, 48.0f); break;
        case 1: p.toneHz = draw (random, 100.0f, 20000.0f); break;
        case 2: p.bias = draw (random, -1.0f, 1.0f); break;
        case 3: p.outputDb = draw (random, -36.0f, 24.0f); break;
        case 4: p.mix = draw (random, 0.0f, 1.0f); break;
        case 5: p.enabled = ! p.enabled; break; // a fade in or out, and the clearing after it
        default: p.style = drawInt (random, 0, 5); break; // a crossfade, maybe while another runs
    }
}
} // namespace

TEST (ZelDrivePaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelDrive, zel::DriveParameters> pathCase;
    pathCase.fresh = freshDrive;
    pathCase.move = moveDrive;
    pathCase.publish = [] (const zel::ZelDrive&, std::vector<float>&) {}; // publishes nothing
    pathCase.rates = { 44100.0, 88200.0, 96000.0, 192000.0 }; // behind the 2x oversampler, and plain
    zeltest::expectPathsAgree (pathCase, 16);
}
