// Real-time factor of the pitch engine on a voice-like tone (harmonics and a
// vibrato, 30 cents sharp so correction is always shifting), at 48 kHz.

#include "PitchEngine/PitchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int seconds = 2;

std::vector<float> voiceLikeTone (double amplitude)
{
    const double twoPi = 6.283185307179586476925;
    std::vector<float> out (static_cast<std::size_t> (sampleRate * seconds));
    double phase = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const double midi = 57.3 + 0.4 * std::sin (twoPi * 5.0 * n / sampleRate);
        const double hz = 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
        double value = 0.0;
        for (int k = 1; k <= 10; ++k)
            value += std::sin (twoPi * k * phase) / k;
        out[n] = static_cast<float> (amplitude * value / 3.0);
        phase += hz / sampleRate;
        phase -= std::floor (phase);
    }
    return out;
}

// Runs the signal through a fresh engine in blocks of 512 once per iteration.
void runEngine (benchmark::State& state, const zel::PitchParameters& p, const std::vector<float>& left,
                const std::vector<float>& right, int numChannels)
{
    auto engine = std::make_unique<zel::PitchEngine>();
    engine->setParameters (p);
    engine->prepare (sampleRate, blockSize);

    std::vector<float> work[2] = { left, right };
    for (auto _ : state)
    {
        work[0] = left;
        work[1] = right;
        for (std::size_t start = 0; start < left.size(); start += blockSize)
        {
            float* channels[] = { work[0].data() + start, work[1].data() + start };
            engine->process (channels, numChannels, static_cast<int> (std::min<std::size_t> (blockSize, left.size() - start)));
        }
        benchmark::DoNotOptimize (work[0].data());
        benchmark::DoNotOptimize (work[1].data());
    }
    // Reported as audio seconds processed per CPU second.
    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (seconds) * static_cast<double> (state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

void runVoice (benchmark::State& state, int numChannels)
{
    zel::PitchParameters p;
    p.vibratoCents = 20.0f;
    runEngine (state, p, voiceLikeTone (0.5), voiceLikeTone (0.4), numChannels);
}

void PitchEngineMono48k (benchmark::State& state) { runVoice (state, 1); }
void PitchEngineStereo48k (benchmark::State& state) { runVoice (state, 2); }

// As the chain runs it with every module on: the parameters' defaults (40 ms
// retune, no humanise, no vibrato) on the product benchmark's tone, 220 Hz with
// its octave and a little noise, in blocks of 512.
void PitchEngineChainStereo48k (benchmark::State& state)
{
    zel::PitchParameters p;
    p.retuneMs = 40.0f;
    p.humanize = 0.0f;

    const double twoPi = 6.283185307179586476925;
    std::vector<float> left (static_cast<std::size_t> (sampleRate * seconds));
    std::vector<float> right (left.size());
    std::uint32_t noise = 1;
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        const double phase = twoPi * 220.0 * static_cast<double> (n) / sampleRate;
        noise = noise * 1664525u + 1013904223u;
        const float x = static_cast<float> (0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase))
                      + 0.02f * (static_cast<float> (noise >> 8) / 16777216.0f - 0.5f);
        left[n] = x;
        right[n] = 0.8f * x;
    }
    runEngine (state, p, left, right, 2);
}
} // namespace

BENCHMARK (PitchEngineMono48k)->Unit (benchmark::kMillisecond);
BENCHMARK (PitchEngineStereo48k)->Unit (benchmark::kMillisecond);
BENCHMARK (PitchEngineChainStereo48k)->Unit (benchmark::kMillisecond);
