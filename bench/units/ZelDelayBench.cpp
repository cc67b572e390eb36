#include "ZelEffects/ZelDelay.h"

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
void delayModes (benchmark::State& state)
{
    zel::ZelDelay delay;
    delay.prepare (rate, block);
    zel::DelayParameters p;
    p.enabled = true;
    p.mode = static_cast<int> (state.range (0));
    p.feedback = 0.6f;
    p.mix = 0.3f;
    delay.setParameters (p);

    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    std::size_t phase = 0;
    for (auto _ : state)
    {
        fillTone (left, right, phase);
        delay.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (delayModes)->ArgName ("mode")->Arg (0)->Arg (1)->Arg (2);

// A time change every block: the 40 ms crossfade reads four positions per sample.
void delayTimeChanges (benchmark::State& state)
{
    zel::ZelDelay delay;
    delay.prepare (rate, block);
    zel::DelayParameters p;
    p.enabled = true;
    p.mode = 1;
    delay.setParameters (p);

    std::vector<float> left (block, 0.1f), right (block, 0.1f);
    float* channels[] = { left.data(), right.data() };
    int count = 0;
    for (auto _ : state)
    {
        p.timeMs = (++count % 2) ? 300.0f : 450.0f;
        delay.setParameters (p);
        delay.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (delayTimeChanges);

} // namespace
