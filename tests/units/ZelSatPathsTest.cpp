#include "PathAgreement.h"

#include "ZelDSP/ZelSat.h"

// The saturator's settled passes (parameter arrays left as they stand, chained
// curve segments under a steady drive, recursions run without their flushes)
// give what its gliding passes give, with every band count and style, with and
// without drive, through style crossfades and decays into tiny values.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

zel::SatBandParameters freshBand (Random& random)
{
    zel::SatBandParameters b;
    b.driveDb = chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 36.0f);
    b.mix = chance (random, 0.2) ? 0.0f : (chance (random, 0.5) ? 1.0f : draw (random, 0.0f, 1.0f));
    b.levelDb = chance (random, 0.4) ? 0.0f : draw (random, -36.0f, 24.0f);
    b.style = drawInt (random, 0, 6);
    return b;
}

zel::SatParameters freshSat (Random& random)
{
    zel::SatParameters p;
    p.enabled = ! chance (random, 0.05);
    p.bands = drawInt (random, 1, 6);
    for (auto& f : p.crossovers)
        f = chance (random, 0.05) ? 1.0e6f : draw (random, 20.0f, 16000.0f); // unsorted; now and then above 0.45 x rate
    // Without drive no band is shaped (the bands split and sum back): a case of its own.
    p.masterDriveDb = chance (random, 0.25) ? 0.0f : draw (random, 0.0f, 36.0f);
    p.mix = chance (random, 0.5) ? 1.0f : draw (random, 0.0f, 1.0f);
    for (auto& b : p.band)
        b = freshBand (random);
    if (chance (random, 0.2))
        for (auto& b : p.band)
            b.driveDb = 0.0f;
    return p;
}

void moveSat (Random& random, zel::SatParameters& p)
{
    auto& band = p.band[(size_t) drawInt (random, 0, 5)];
    switch (drawInt (random, 0, 8))
    {
        case 0: p.masterDriveDb = draw (random, 0.0f, 36.0f); break;
        case 1: p.mix = draw (random, 0.0f, 1.0f); break;
        case 2: p.crossovers[(size_t) drawInt (random, 0, 4)] = draw (random, 20.0f, 16000.0f); break;
        case 3: band.driveDb = draw (random, 0.0f, 36.0f); break;
        case 4: band.mix = draw (random, 0.0f, 1.0f); break;
        case 5: band.levelDb = draw (random, -36.0f, 24.0f); break;
        case 6: band.style = drawInt (random, 0, 6); break; // a crossfade, maybe while another runs
        case 7: p.bands = drawInt (random, 1, 6); break;
        default: // several bands change style at once
            for (auto& b : p.band)
                b.style = (b.style + drawInt (random, 1, 6)) % 7;
            break;
    }
}
} // namespace

TEST (ZelSatPaths, SettledAndGlidingBlocksAgree)
{
    zeltest::PathCase<zel::ZelSat, zel::SatParameters> pathCase;
    pathCase.fresh = freshSat;
    pathCase.move = moveSat;
    pathCase.publish = [] (const zel::ZelSat&, std::vector<float>&) {}; // publishes nothing
    pathCase.rates = { 44100.0, 88200.0, 96000.0, 192000.0 }; // behind the 2x oversampler, and plain
    zeltest::expectPathsAgree (pathCase, 16);
}
