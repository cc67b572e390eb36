// Real-time factor of the gate at 48 kHz stereo, 512-sample blocks, on a
// signal that alternates loud passages and near-silence so the gate keeps
// opening, holding and closing; once with its settings holding still and once
// under automation. The counter "realTime" is audio seconds processed per CPU
// second.

#include "GateEngine/GateEngine.h"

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

std::vector<float> burstsOverNoise (unsigned seed)
{
    auto s = zelbench::uniformNoise (length, 0.002f, seed);
    for (std::size_t n = 0; n < length; ++n)
    {
        const bool loud = (n / 12000) % 2 == 0;  // 250 ms on, 250 ms off
        s[n] += loud ? 0.4f * (float) std::sin (0.0577 * (double) n) : 0.0f;
    }
    return s;
}

// With `automated`, the threshold, range, mix and output gain move before
// every block, as a host's automation moves them: the mix and the output gain
// then glide through every block.
void runGate (benchmark::State& state, const zel::GateParameters& p, bool withSidechain, bool automated = false)
{
    zel::GateEngine gate;
    gate.prepare (sampleRate, blockSize);
    gate.setParameters (p);
    gate.reset();

    const auto left = burstsOverNoise (1), right = burstsOverNoise (2), key = burstsOverNoise (3);
    std::vector<float> work[2];
    for (auto _ : state)
    {
        state.PauseTiming();
        work[0] = left;
        work[1] = right;
        state.ResumeTiming();
        for (std::size_t start = 0; start < length; start += blockSize)
        {
            if (automated)
            {
                const auto phase = (float) start / (float) length * 6.2831853f;
                zel::GateParameters moved = p;
                moved.thresholdDb = p.thresholdDb + 6.0f * std::sin (phase);
                moved.rangeDb = p.rangeDb - 20.0f * (1.0f + std::sin (3.0f * phase));
                moved.mix = 0.75f + 0.25f * std::sin (2.0f * phase);
                moved.outputDb = p.outputDb + 3.0f * std::sin (5.0f * phase);
                gate.setParameters (moved);
            }
            float* io[2] = { work[0].data() + start, work[1].data() + start };
            const float* sc[1] = { key.data() + start };
            gate.process (io, 2, (int) std::min<std::size_t> (blockSize, length - start), withSidechain ? sc : nullptr, 1);
        }
        benchmark::DoNotOptimize (work[0].data());
        benchmark::ClobberMemory();
    }
    zelbench::setRealTime (state, (double) length / sampleRate);
}

void BM_GateDefault (benchmark::State& state)
{
    runGate (state, zel::GateParameters {}, false);
}

void BM_GateEverythingOn (benchmark::State& state)
{
    zel::GateParameters p;
    p.detector = 1;
    p.stereoLink = 0.5f;  // per-channel logarithms
    p.adaptive = true;
    p.learn = true;
    p.mix = 0.8f;
    p.outputDb = 2.0f;
    runGate (state, p, true);
}

void BM_GateAutomated (benchmark::State& state)
{
    runGate (state, zel::GateParameters {}, false, true);
}

// The chain's defaults on the chain's benchmark material, 48 kHz stereo blocks
// of 512: the tone keeps the gate open, as in the everything-on chain.
void BM_GateChainDefaults (benchmark::State& state)
{
    zel::GateEngine gate;
    gate.prepare (sampleRate, blockSize);
    gate.setParameters (zel::GateParameters {});
    gate.reset();

    const zelbench::SungTone tone (sampleRate, 1.0);
    std::vector<float> left (blockSize), right (blockSize);
    float* io[2] = { left.data(), right.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        tone.next (left, right, position);
        gate.process (io, 2, blockSize, nullptr, 0);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    zelbench::setRealTime (state, blockSize / sampleRate);
}
} // namespace

BENCHMARK (BM_GateChainDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GateDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GateEverythingOn)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GateAutomated)->Unit (benchmark::kMillisecond);
