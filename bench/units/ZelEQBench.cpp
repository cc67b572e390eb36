// Real-time factor of the equaliser at 48 kHz stereo, 512-sample blocks, with
// all seven bands active: settled, one gain dragged, and every gain and frequency
// automated; and flat, as the chain runs it by default. The counter "realTime" is
// audio seconds processed per CPU second.

#include "ZelEQ/ZelEQ.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::size_t length = 96000;  // 2 s

std::vector<float> noise (unsigned seed)
{
    return zelbench::uniformNoise (length, 0.5f, seed);
}

zel::EqParameters allBandsActive()
{
    zel::EqParameters p;
    const int types[] = { 3, 1, 0, 0, 5, 2, 4 };
    const float hz[] = { 80, 200, 500, 1200, 3000, 7000, 16000 };
    for (std::size_t b = 0; b < 7; ++b)
        p.band[b] = { hz[b], b % 2 == 0 ? 3.0f : -4.0f, 1.2f, types[b] };
    return p;
}

enum class Moves
{
    nothing,
    oneGain,          // a fader dragged
    allGainsAndHz     // every band's gain and frequency automated
};

void runEq (benchmark::State& state, Moves moves, const zel::EqParameters& settings = allBandsActive())
{
    zel::ZelEQ eq;
    eq.prepare (sampleRate, blockSize);
    auto p = settings;
    eq.setParameters (p);
    eq.reset();

    const auto left = noise (1), right = noise (2);
    std::vector<float> work[2];
    int blockIndex = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        work[0] = left;
        work[1] = right;
        state.ResumeTiming();
        for (std::size_t start = 0; start < length; start += blockSize)
        {
            if (moves == Moves::oneGain)
            {
                // A new gain on every block, as when a fader is dragged.
                p.band[3].gainDb = 6.0f * (float) std::sin (0.05 * ++blockIndex);
                eq.setParameters (p);
            }
            else if (moves == Moves::allGainsAndHz)
            {
                const double phase = 0.05 * ++blockIndex;
                for (std::size_t b = 0; b < 7; ++b)
                {
                    p.band[b].gainDb = 6.0f * (float) std::sin (phase + (double) b);
                    p.band[b].frequencyHz = settings.band[b].frequencyHz * (float) (1.0 + 0.2 * std::sin (1.3 * phase + (double) b));
                }
                eq.setParameters (p);
            }
            float* io[2] = { work[0].data() + start, work[1].data() + start };
            eq.process (io, 2, (int) std::min<std::size_t> (blockSize, length - start));
        }
        benchmark::DoNotOptimize (work[0].data());
        benchmark::ClobberMemory();
    }
    zelbench::setRealTime (state, (double) length / sampleRate);
}

void BM_EqSevenBandsSettled (benchmark::State& state) { runEq (state, Moves::nothing); }
void BM_EqSevenBandsGliding (benchmark::State& state) { runEq (state, Moves::oneGain); }
void BM_EqSevenBandsAutomated (benchmark::State& state) { runEq (state, Moves::allGainsAndHz); }
// The chain's default: seven flat bells, every band left out.
void BM_EqFlat (benchmark::State& state) { runEq (state, Moves::nothing, zel::EqParameters {}); }
} // namespace

BENCHMARK (BM_EqSevenBandsSettled)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqSevenBandsGliding)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqSevenBandsAutomated)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqFlat)->Unit (benchmark::kMillisecond);
