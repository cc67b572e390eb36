#include "ZelDSP/ZelDeEss.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Stereo at 96 kHz, the rate the de-esser runs at behind 2x oversampling.
// The "realTimeFactor" counter: audio seconds per CPU second.

namespace
{
constexpr double rate = 96000.0;
constexpr int block = 512;

// `glide` moves the frequency every block, so the filters are rebuilt at
// every sample: the unit's most expensive state. `moving` moves threshold and
// ratio every block (automation of the reduction, the filters settled).
void deEss (benchmark::State& state, int mode, int filter, bool glide, bool moving = false)
{
    zel::ZelDeEss unit;
    unit.prepare (rate, block);
    zel::DeEssParameters p;
    p.mode = mode;
    p.filter = filter;
    p.thresholdDb = -30.0f;
    unit.setParameters (p);

    std::vector<float> source (static_cast<std::size_t> (rate));
    unsigned noise = 1;
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double> (noise >> 8) / 16777216.0 - 0.5) * std::fmax (0.0, std::sin (6.2831853 * 4.0 * t));
        source[i] = static_cast<float> (0.4 * std::sin (6.2831853 * 180.0 * t) + 0.5 * hiss);
    }
    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t pos = 0;
    bool high = false;

    for (auto _ : state)
    {
        if (glide)
        {
            high = ! high;
            p.frequencyHz = high ? 8000.0f : 5000.0f;
            unit.setParameters (p);
        }
        if (moving)
        {
            high = ! high;
            p.thresholdDb = high ? -27.0f : -30.0f;
            p.ratio = high ? 8.0f : 6.0f;
            unit.setParameters (p);
        }
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<std::size_t> (i)] = source[pos];
            right[static_cast<std::size_t> (i)] = 0.9f * source[pos];
            pos = pos + 1 == source.size() ? 0 : pos + 1;
        }
        unit.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    zelbench::setRealTime (state, block / rate);
}

// The chain's defaults (split, high-pass sidechain at 6 kHz, -28 dB, 8 dB range)
// at the chain's 48 kHz on its benchmark's sung tone: what the de-esser costs in
// the everything-on chain.
// `automated`: threshold, range and ratio move every block, as under host automation.
void deEssChainDefaults (benchmark::State& state, bool automated)
{
    constexpr double chainRate = 48000.0;
    zel::ZelDeEss unit;
    unit.prepare (chainRate, block);
    zel::DeEssParameters p;
    p.thresholdDb = -28.0f;
    p.rangeDb = 8.0f;
    unit.setParameters (p);

    bool up = false;
    zelbench::runOnSungTone (state, unit, block, chainRate, [&] {
        if (! automated)
            return;
        up = ! up;
        p.thresholdDb = up ? -25.0f : -28.0f;
        p.rangeDb = up ? 10.0f : 8.0f;
        p.ratio = up ? 8.0f : 6.0f;
        unit.setParameters (p);
    });
}
} // namespace

BENCHMARK_CAPTURE (deEssChainDefaults, Settled, false)->Name ("deEss/ChainDefaults");
BENCHMARK_CAPTURE (deEssChainDefaults, Automated, true)->Name ("deEss/ChainDefaultsAutomated");
BENCHMARK_CAPTURE (deEss, SplitHighPass, 0, 0, false);
BENCHMARK_CAPTURE (deEss, WideBandPass, 1, 1, false);
BENCHMARK_CAPTURE (deEss, SplitMoving, 0, 0, false, true);
BENCHMARK_CAPTURE (deEss, SplitGlidingFrequency, 0, 0, true);
