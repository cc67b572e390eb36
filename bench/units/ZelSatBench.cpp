// Multiband saturator and curve tables at 96 kHz stereo, the rate the saturator
// runs at behind the processor's 2x oversampler. "realTimeFactor" is audio seconds
// processed per CPU second.

#include "ZelDSP/ZelSat.h"
#include "ZelSaturationCurves/SaturationCurves.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int block = 512;

// Six driven bands, all of one style (range(0)); style 7 means one band per style.
void BM_ZelSatSixBands (benchmark::State& state)
{
    zel::ZelSat sat;
    sat.prepare (rate, block);
    zel::SatParameters p;
    p.bands = 6;
    p.masterDriveDb = 12.0f;
    for (int b = 0; b < 6; ++b)
        p.band[(size_t) b].style = state.range (0) < 7 ? (int) state.range (0) : b;
    sat.setParameters (p);
    const zelbench::TwoTones source (block, rate);
    std::vector<float> l (block), r (block);
    for (auto _ : state)
        zelbench::processCopy (sat, source, l, r);
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (BM_ZelSatSixBands)->DenseRange (0, 7);

// Six bands whose styles keep crossfading (two curves per band most of the time).
void BM_ZelSatSixBandsStyleFades (benchmark::State& state)
{
    zel::ZelSat sat;
    sat.prepare (rate, block);
    zel::SatParameters p;
    p.bands = 6;
    p.masterDriveDb = 12.0f;
    sat.setParameters (p);
    const zelbench::TwoTones source (block, rate);
    std::vector<float> l (block), r (block);
    int turn = 0;
    for (auto _ : state)
    {
        ++turn;
        for (auto& b : p.band)
            b.style = turn % 4;
        sat.setParameters (p);
        zelbench::processCopy (sat, source, l, r);
    }
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (BM_ZelSatSixBandsStyleFades);

// The chain's everything-on settings: the parameter defaults (three bands, no
// drive, so the bands are split and summed but not shaped), on the 1024 samples
// per channel the chain hands over behind its oversampler per 512-sample block.
void BM_ZelSatChainDefaults (benchmark::State& state)
{
    zelbench::runOnTwoTones<zel::ZelSat> (state, zel::SatParameters {}, 2 * block, rate);
}
BENCHMARK (BM_ZelSatChainDefaults);

// Automation: master drive, mix, the first band's drive and the first crossover
// move a little every block, as a host ramp moves them, so that they glide through
// every block; range(0) bands, on the chain's 1024-sample blocks.
void BM_ZelSatAutomated (benchmark::State& state)
{
    const int samples = 2 * block;
    zel::ZelSat sat;
    sat.prepare (rate, samples);
    zel::SatParameters p;
    p.bands = (int) state.range (0);
    for (int b = 0; b < p.bands; ++b)
        p.band[(size_t) b].style = b % 4;
    const zelbench::TwoTones source (samples, rate);
    std::vector<float> l ((size_t) samples), r ((size_t) samples);
    int turn = 0;
    for (auto _ : state)
    {
        const float ramp = zelbench::automationRamp (turn++);
        p.masterDriveDb = 6.0f + 12.0f * ramp;
        p.mix = 0.5f + 0.4f * ramp;
        p.band[0].driveDb = 9.0f * ramp;
        p.crossovers[0] = 80.0f + 120.0f * ramp;
        sat.setParameters (p);
        zelbench::processCopy (sat, source, l, r);
    }
    zelbench::setRealTime (state, samples / rate);
}
BENCHMARK (BM_ZelSatAutomated)->Arg (3)->Arg (6);

// Building the whole table set (what the first prepare in the program pays once).
void BM_SaturationCurvesBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto curves = std::make_unique<zel::SaturationCurves>();
        benchmark::DoNotOptimize (curves.get());
    }
}
BENCHMARK (BM_SaturationCurvesBuild)->Unit (benchmark::kMillisecond);
} // namespace
