#pragma once

// Drives an audio unit (prepare / setParameters / process on float* const*)
// over test signals in blocks, and compares what comes out. Every unit test
// feeds its unit the same way, so block-size comparisons mean the same thing
// in every suite.

#include "kit/TestKit.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace zeltest
{

using Channels = std::vector<Signal>;

struct Stereo
{
    Signal left, right;
};

// Processes [start, end) of every channel in place, in blocks of `block`
// samples (end 0: to the end of the first channel).
template <typename Unit>
void runBlocks (Unit& unit, Channels& channels, std::size_t block, std::size_t start = 0, std::size_t end = 0)
{
    if (end == 0)
        end = channels[0].size();
    std::vector<float*> pointers (channels.size());
    for (std::size_t position = start; position < end; position += block)
    {
        const std::size_t n = std::min (block, end - position);
        for (std::size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + position;
        unit.process (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (n));
    }
}

// Processes [start, end) of one channel in place, in blocks of `block`
// samples (end 0: to the end).
template <typename Unit>
void runBlocks (Unit& unit, Signal& s, std::size_t block, std::size_t start = 0, std::size_t end = 0)
{
    if (end == 0)
        end = s.size();
    for (std::size_t position = start; position < end; position += block)
    {
        float* channel[] = { s.data() + position };
        unit.process (channel, 1, static_cast<int> (std::min (block, end - position)));
    }
}

// One channel through `unit` in blocks of `block` samples.
template <typename Unit>
Signal runMono (Unit& unit, Signal s, std::size_t block = 512)
{
    Channels c { std::move (s) };
    runBlocks (unit, c, block);
    return c[0];
}

// One channel through a unit made for it: prepared at `sampleRate`, given `p`,
// then fed the whole signal as one block.
template <typename Unit, typename Parameters>
Signal runFreshMono (const Parameters& p, Signal s, double sampleRate)
{
    Unit unit;
    unit.prepare (sampleRate, 512);
    unit.setParameters (p);
    float* channel[] = { s.data() };
    unit.process (channel, 1, static_cast<int> (s.size()));
    return s;
}

// A prepared stereo unit and the blocks it is fed in.
template <typename Unit>
class StereoRun
{
public:
    template <typename Parameters>
    explicit StereoRun (const Parameters& p, double rate = 48000.0) : rate_ (rate)
    {
        unit_.prepare (rate, 512);
        unit_.setParameters (p);
    }

    Stereo run (Signal left, Signal right, std::size_t block = 512)
    {
        runInPlace (left, right, block);
        return { std::move (left), std::move (right) };
    }

    // `count` samples from `offset` (count 0: to the end).
    void runInPlace (Signal& left, Signal& right, std::size_t block, std::size_t offset = 0, std::size_t count = 0)
    {
        const std::size_t end = count == 0 ? left.size() : offset + count;
        for (std::size_t start = offset; start < end; start += block)
        {
            const auto n = static_cast<int> (std::min (block, end - start));
            float* channels[] = { left.data() + start, right.data() + start };
            unit_.process (channels, 2, n);
        }
    }

    Unit& unit() { return unit_; }
    double rate() const { return rate_; }

private:
    Unit unit_;
    double rate_;
};

// A stereo pair at 48 kHz in blocks of `block`, with the parameters switched
// from `p` to `q` at sample `changeAt` (what block-size comparisons render).
template <typename Unit, typename Parameters>
Stereo renderWithChange (const Parameters& p, const Parameters& q, Signal left, Signal right, std::size_t block,
                         std::size_t changeAt)
{
    StereoRun<Unit> run (p);
    run.runInPlace (left, right, block, 0, changeAt);
    run.unit().setParameters (q);
    run.runInPlace (left, right, block, changeAt, left.size() - changeAt);
    return { std::move (left), std::move (right) };
}

// The same for any number of channels, with the unit prepared at `sampleRate`.
template <typename Unit, typename Parameters>
Channels renderChannelsWithChange (const Parameters& p, const Parameters& q, Channels channels, std::size_t block,
                                   std::size_t changeAt, double sampleRate)
{
    Unit unit;
    unit.prepare (sampleRate, 512);
    unit.setParameters (p);
    runBlocks (unit, channels, block, 0, changeAt);
    unit.setParameters (q);
    runBlocks (unit, channels, block, changeAt, channels[0].size());
    return channels;
}

// A parameter set made bad in one field (`bad`), and the value the unit must
// take for it instead (`same`): a row of a bad-parameter table (see
// tests/units/UnitContract.h).
template <typename Parameters>
struct ParameterCase
{
    const char* name;
    void (*bad) (Parameters&);
    void (*same) (Parameters&);
};

// Every `stride`-th sample replaced by NaN, +inf, -inf, +1e30 and -1e30 in turn.
Signal withBadSamples (Signal s, std::size_t stride);

// Largest reduction in dB (`makeupDb` less the output's level over the input's)
// over [start, end) of every channel, where the input is above `floor`.
double largestReductionDb (const Channels& in, const Channels& out, std::size_t start, std::size_t end, float floor,
                           double makeupDb = 0.0);

// Largest |a - b| over [start, end) (end 0: to the end of a).
double maxDifference (const Signal& a, const Signal& b, std::size_t start = 0, std::size_t end = 0);

// Largest |a - b| over both channels, sample by sample.
float maxDifference (const Stereo& a, const Stereo& b);

} // namespace zeltest
