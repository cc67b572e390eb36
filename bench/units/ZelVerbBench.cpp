#include "ZelEffects/ZelVerb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

// One second of a tone, copied block by block so the benchmark times the unit only.
const std::vector<float>& tone()
{
    static const std::vector<float> samples = [] {
        std::vector<float> t (48000);
        for (std::size_t n = 0; n < t.size(); ++n)
            t[n] = 0.3f * std::sin (0.05f * static_cast<float> (n));
        return t;
    }();
    return samples;
}

void fillTone (std::vector<float>& left, std::vector<float>& right, std::size_t& position)
{
    const auto& t = tone();
    if (position + left.size() > t.size())
        position = 0;
    std::copy (t.begin() + static_cast<long> (position), t.begin() + static_cast<long> (position + left.size()), left.begin());
    std::copy (left.begin(), left.end(), right.begin());
    position += left.size();
}

// Stereo 48 kHz, 512-sample blocks; "realtime" = audio seconds per CPU second.
void verbSteady (benchmark::State& state)
{
    zel::ZelVerb verb;
    verb.prepare (rate, block);
    zel::VerbParameters p;
    p.enabled = true;
    verb.setParameters (p);

    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t phase = 0;
    for (auto _ : state)
    {
        fillTone (left, right, phase);
        verb.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (verbSteady);

// Size and decay moving all the time: the control-rate updates recompute lengths and gains.
void verbGliding (benchmark::State& state)
{
    zel::ZelVerb verb;
    verb.prepare (rate, block);
    zel::VerbParameters p;
    p.enabled = true;
    verb.setParameters (p);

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
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (verbGliding);

} // namespace
