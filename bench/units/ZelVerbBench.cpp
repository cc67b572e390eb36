#include "ZelEffects/ZelVerb.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using zelbench::fillTone;

constexpr double rate = 48000.0;
constexpr int block = 512;

// An enabled reverb at its default settings, prepared for the benchmark's blocks.
void prepareEnabled (zel::ZelVerb& verb, zel::VerbParameters& p)
{
    verb.prepare (rate, block);
    p.enabled = true;
    verb.setParameters (p);
}

// Stereo 48 kHz, 512-sample blocks; "realtime" = audio seconds per CPU second.
void verbSteady (benchmark::State& state)
{
    zel::ZelVerb verb;
    zel::VerbParameters p;
    prepareEnabled (verb, p);

    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t phase = 0;
    for (auto _ : state)
    {
        fillTone (left, right, phase);
        verb.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (verbSteady);

// Size and decay moving all the time: the control-rate updates recompute lengths and gains.
void verbGliding (benchmark::State& state)
{
    zel::ZelVerb verb;
    zel::VerbParameters p;
    prepareEnabled (verb, p);

    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t phase = 0;
    int count = 0;
    for (auto _ : state)
    {
        const bool odd = (++count % 2) != 0;
        p.size = odd ? 0.2f : 0.9f;
        p.decaySeconds = odd ? 1.0f : 8.0f;
        p.dampingHz = odd ? 3000.0f : 12000.0f;
        verb.setParameters (p);
        fillTone (left, right, phase);
        verb.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (verbGliding);

} // namespace
