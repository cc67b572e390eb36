// Multiband saturator and curve tables at 96 kHz stereo, the rate the saturator
// runs at behind the processor's 2x oversampler. "realtime" is audio seconds
// processed per CPU second.

#include "ZelDSP/ZelSat.h"
#include "ZelSaturationCurves/SaturationCurves.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int block = 512;

struct StereoBlock
{
    std::vector<float> left, right;
    StereoBlock() : left (block), right (block)
    {
        for (int n = 0; n < block; ++n)
        {
            left[(size_t) n] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * n / rate);
            right[(size_t) n] = 0.4f * (float) std::sin (2.0 * 3.14159265358979 * 3300.0 * n / rate);
        }
    }
};

// One block of the source through the saturator, on a copy so every block sees the same input.
void processFresh (zel::ZelSat& sat, const StereoBlock& source, std::vector<float>& l, std::vector<float>& r)
{
    l = source.left;
    r = source.right;
    float* ch[] = { l.data(), r.data() };
    sat.process (ch, 2, block);
    benchmark::DoNotOptimize (l.data());
}

void setRealTime (benchmark::State& state)
{
    state.counters["realTimeFactor"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
}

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
    StereoBlock source;
    std::vector<float> l (block), r (block);
    for (auto _ : state)
    {
        processFresh (sat, source, l, r);
    }
    setRealTime (state);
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
    StereoBlock source;
    std::vector<float> l (block), r (block);
    int turn = 0;
    for (auto _ : state)
    {
        ++turn;
        for (auto& b : p.band)
            b.style = turn % 4;
        sat.setParameters (p);
        processFresh (sat, source, l, r);
    }
    setRealTime (state);
}
BENCHMARK (BM_ZelSatSixBandsStyleFades);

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
