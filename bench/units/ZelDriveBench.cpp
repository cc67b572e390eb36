// Drive at 96 kHz stereo, the rate it runs at behind the processor's 2x
// oversampler. "realTimeFactor" is audio seconds processed per CPU second.

#include "ZelEffects/ZelDrive.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int block = 512;

// One style (range(0): Soft Clip, Tube, Hard Clip, Wavefold, Bitcrush, Rectify), steady.
void BM_ZelDrive (benchmark::State& state)
{
    zel::ZelDrive drive;
    drive.prepare (rate, block);
    zel::DriveParameters p;
    p.style = (int) state.range (0);
    p.driveDb = 18.0f;
    p.bias = 0.2f;
    drive.setParameters (p);
    const zelbench::TwoTones source (block, rate);
    std::vector<float> l (block), r (block);
    for (auto _ : state)
        zelbench::processCopy (drive, source, l, r);
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (BM_ZelDrive)->DenseRange (0, 5);

// The chain's everything-on settings (the parameter defaults) on the 1024 samples
// per channel the chain hands over behind its oversampler per 512-sample block.
void BM_ZelDriveChainDefaults (benchmark::State& state)
{
    zelbench::runOnTwoTones<zel::ZelDrive> (state, zel::DriveParameters {}, 2 * block, rate);
}
BENCHMARK (BM_ZelDriveChainDefaults);

// Every parameter moving every block: the glide, coefficient and centre updates.
void BM_ZelDriveMoving (benchmark::State& state)
{
    zel::ZelDrive drive;
    drive.prepare (rate, block);
    zel::DriveParameters p;
    std::vector<float> l (block), r (block);
    int turn = 0;
    for (auto _ : state)
    {
        ++turn;
        p.driveDb = (turn & 1) ? 30.0f : 6.0f;
        p.toneHz = (turn & 1) ? 2000.0f : 12000.0f;
        p.bias = (turn & 1) ? 0.4f : -0.4f;
        p.outputDb = (turn & 1) ? -12.0f : 0.0f;
        p.style = turn % 6;
        drive.setParameters (p);
        for (int n = 0; n < block; ++n)
            l[(size_t) n] = 0.5f * (float) std::sin (0.0144 * n);
        r = l;
        float* ch[] = { l.data(), r.data() };
        drive.process (ch, 2, block);
        benchmark::DoNotOptimize (l.data());
    }
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (BM_ZelDriveMoving);

// Automation: drive, tone and mix move a little every block, as a host ramp moves
// them, so that they glide through every block; range(0) the style, on the chain's
// 1024-sample blocks.
void BM_ZelDriveAutomated (benchmark::State& state)
{
    const int samples = 2 * block;
    zel::ZelDrive drive;
    drive.prepare (rate, samples);
    zel::DriveParameters p;
    p.style = (int) state.range (0);
    const zelbench::TwoTones source (samples, rate);
    std::vector<float> l ((size_t) samples), r ((size_t) samples);
    int turn = 0;
    for (auto _ : state)
    {
        const float ramp = zelbench::automationRamp (turn++);
        p.driveDb = 6.0f + 18.0f * ramp;
        p.toneHz = 3000.0f + 9000.0f * ramp;
        p.mix = 0.2f + 0.6f * ramp;
        drive.setParameters (p);
        zelbench::processCopy (drive, source, l, r);
    }
    zelbench::setRealTime (state, samples / rate);
}
BENCHMARK (BM_ZelDriveAutomated)->Arg (0)->Arg (2)->Arg (4);
} // namespace
