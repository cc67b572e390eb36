#include "ZelDSP/ZelComp.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Stereo at 96 kHz, the rate the compressor runs at behind 2x oversampling.
// The "realTimeFactor" counter: audio seconds per CPU second.

namespace
{
constexpr double rate = 96000.0;
constexpr int block = 512;

// `moving`: threshold and ratio change every block (automation), so that they
// glide all the time.
void compress (benchmark::State& state, bool feedback, int thrust, int knee, bool moving)
{
    zel::ZelComp comp;
    comp.prepare (rate, block);
    zel::CompParameters p;
    p.thresholdDb = -24.0f;
    p.ratio = 4.0f;
    p.attackMs = 3.0f;
    p.releaseMs = 80.0f;
    p.feedback = feedback;
    p.thrust = thrust;
    p.knee = knee;
    p.link = 0.5f;
    p.makeupDb = 3.0f;
    p.mix = 0.8f;
    comp.setParameters (p);

    // A second of a moving vowel-like signal, fed block by block.
    std::vector<float> source (static_cast<std::size_t> (rate));
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        source[i] = static_cast<float> ((0.5 + 0.5 * std::sin (6.2831853 * 3.0 * t)) * 0.7 * std::sin (6.2831853 * 220.0 * t));
    }
    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t pos = 0;
    bool up = false;

    for (auto _ : state)
    {
        if (moving)
        {
            up = ! up;
            p.thresholdDb = up ? -21.0f : -24.0f;
            p.ratio = up ? 5.0f : 4.0f;
            comp.setParameters (p);
        }
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<std::size_t> (i)] = source[pos];
            right[static_cast<std::size_t> (i)] = 0.8f * source[pos];
            pos = pos + 1 == source.size() ? 0 : pos + 1;
        }
        comp.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    zelbench::setRealTime (state, block / rate);
}

// The chain's defaults (2:1 at -18 dB, 10 ms / 150 ms, medium knee, linked,
// feed-forward) at the chain's 48 kHz on its benchmark's sung tone: what the
// compressor costs in the everything-on chain.
// `automated`: threshold and ratio move every block, as under host automation.
void compressChainDefaults (benchmark::State& state, bool automated)
{
    constexpr double chainRate = 48000.0;
    zel::ZelComp comp;
    comp.prepare (chainRate, block);
    zel::CompParameters p;
    p.ratio = 2.0f;
    p.attackMs = 10.0f;
    p.releaseMs = 150.0f;
    comp.setParameters (p);

    bool up = false;
    zelbench::runOnSungTone (state, comp, block, chainRate, [&] {
        if (! automated)
            return;
        up = ! up;
        p.thresholdDb = up ? -15.0f : -18.0f;
        p.ratio = up ? 2.5f : 2.0f;
        comp.setParameters (p);
    });
}
} // namespace

BENCHMARK_CAPTURE (compressChainDefaults, Settled, false)->Name ("compress/ChainDefaults");
BENCHMARK_CAPTURE (compressChainDefaults, Automated, true)->Name ("compress/ChainDefaultsAutomated");
BENCHMARK_CAPTURE (compress, NewPlainHard, false, 0, 0, false);
BENCHMARK_CAPTURE (compress, NewLoudSoft, false, 2, 2, false);
BENCHMARK_CAPTURE (compress, OldLoudMedium, true, 2, 1, false);
BENCHMARK_CAPTURE (compress, NewLoudSoftMoving, false, 2, 2, true);
BENCHMARK_CAPTURE (compress, OldLoudMediumMoving, true, 2, 1, true);
