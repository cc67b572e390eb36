#pragma once

// Material and the real-time counter the unit benchmarks share, so that their
// figures are measured on the same signals and reported the same way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <random>
#include <vector>

namespace zelbench
{

// One second at 48 kHz of a 0.3-amplitude tone, built once.
inline const std::vector<float>& tone()
{
    static const std::vector<float> samples = [] {
        std::vector<float> t (48000);
        for (std::size_t n = 0; n < t.size(); ++n)
            t[n] = 0.3f * std::sin (0.05f * static_cast<float> (n));
        return t;
    }();
    return samples;
}

// Copies the tone's next block into both channels (wrapping after its second),
// so that a benchmark loop times the unit rather than a generator.
inline void fillTone (std::vector<float>& left, std::vector<float>& right, std::size_t& position)
{
    const auto& t = tone();
    if (position + left.size() > t.size())
        position = 0;
    std::copy (t.begin() + static_cast<long> (position), t.begin() + static_cast<long> (position + left.size()), left.begin());
    std::copy (left.begin(), left.end(), right.begin());
    position += left.size();
}

// `length` samples of uniform noise in [-amplitude, amplitude), one draw per sample.
inline std::vector<float> uniformNoise (std::size_t length, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> s (length);
    for (auto& x : s)
        x = d (rng);
    return s;
}

// What a host ramp does to an automated parameter: 0 to 1 and back over 200
// blocks, so that a value moved by it glides through every block.
inline float automationRamp (int block) { return static_cast<float> (std::abs (block % 200 - 100)) / 100.0f; }

// Reports audio seconds processed per CPU second under `name`, for a benchmark
// that processes `secondsPerIteration` of audio in each iteration.
inline void setRealTime (benchmark::State& state, double secondsPerIteration, const char* name = "realTimeFactor")
{
    state.counters[name] = benchmark::Counter (secondsPerIteration * static_cast<double> (state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Times `unit` on the tone in stereo blocks of `block` samples, calling
// `beforeBlock` (for parameter changes) ahead of each, and reports the real-time
// factor at `rate`.
template <typename Unit, typename BeforeBlock>
void runOnTone (benchmark::State& state, Unit& unit, int block, double rate, BeforeBlock beforeBlock)
{
    std::vector<float> left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block));
    float* channels[] = { left.data(), right.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        beforeBlock();
        fillTone (left, right, position);
        unit.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    setRealTime (state, block / rate);
}

// One block of a 0.5 x 220 Hz tone on the left and a 0.4 x 3300 Hz tone on the right.
struct TwoTones
{
    TwoTones (int block, double rate) : left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block))
    {
        for (int n = 0; n < block; ++n)
        {
            left[(std::size_t) n] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * n / rate);
            right[(std::size_t) n] = 0.4f * (float) std::sin (2.0 * 3.14159265358979 * 3300.0 * n / rate);
        }
    }

    std::vector<float> left, right;
};

// One block of `source` through `unit`, on the copies `l` and `r`, so that every
// block sees the same input.
template <typename Unit>
void processCopy (Unit& unit, const TwoTones& source, std::vector<float>& l, std::vector<float>& r)
{
    l = source.left;
    r = source.right;
    float* channels[] = { l.data(), r.data() };
    unit.process (channels, 2, static_cast<int> (l.size()));
    benchmark::DoNotOptimize (l.data());
}

// The product benchmark's material: a sung 220 Hz tone with its octave and some
// breath noise, the right channel at 0.8 of the left, `seconds` at `rate`; what the
// units see in the chain's everything-on benchmark (less what earlier units do).
struct SungTone
{
    SungTone (double rate, double seconds) : left (static_cast<std::size_t> (rate * seconds)), right (left.size())
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> breath (-0.01f, 0.01f);
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            const double phase = 2.0 * 3.14159265358979 * 220.0 * static_cast<double> (n) / rate;
            left[n] = static_cast<float> (0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase)) + breath (rng);
            right[n] = 0.8f * left[n];
        }
    }

    // Copies the next `block` samples into `l` and `r` (wrapping), so that a
    // benchmark loop times the unit rather than a generator.
    void next (std::vector<float>& l, std::vector<float>& r, std::size_t& position) const
    {
        if (position + l.size() > left.size())
            position = 0;
        std::copy (left.begin() + static_cast<long> (position), left.begin() + static_cast<long> (position + l.size()), l.begin());
        std::copy (right.begin() + static_cast<long> (position), right.begin() + static_cast<long> (position + r.size()), r.begin());
        position += l.size();
    }

    std::vector<float> left, right;
};

// Times `unit` prepared at `rate` with `parameters` on TwoTones blocks of `block`
// samples per channel.
template <typename Unit, typename Parameters>
void runOnTwoTones (benchmark::State& state, const Parameters& parameters, int block, double rate)
{
    Unit unit;
    unit.prepare (rate, block);
    unit.setParameters (parameters);
    const TwoTones source (block, rate);
    std::vector<float> l (static_cast<std::size_t> (block)), r (static_cast<std::size_t> (block));
    for (auto _ : state)
        processCopy (unit, source, l, r);
    setRealTime (state, block / rate);
}

// Times `unit` (already prepared and set) on the sung tone in stereo blocks of
// `block` samples at `rate`, calling `beforeBlock` (for parameter changes) ahead
// of each, and reports the real-time factor.
template <typename Unit, typename BeforeBlock>
void runOnSungTone (benchmark::State& state, Unit& unit, int block, double rate, BeforeBlock beforeBlock)
{
    const SungTone tone (rate, 1.0);
    std::vector<float> left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block));
    float* channels[] = { left.data(), right.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        beforeBlock();
        tone.next (left, right, position);
        unit.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTime (state, block / rate);
}

template <typename Unit>
void runOnSungTone (benchmark::State& state, Unit& unit, int block, double rate)
{
    runOnSungTone (state, unit, block, rate, [] {});
}

} // namespace zelbench
