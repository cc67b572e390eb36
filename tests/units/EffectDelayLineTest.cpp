#include "ZelEffects/EffectDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

// A line of `capacity` filled with a known ramp, so any read can be predicted
// from the written history alone.
zel::EffectDelayLine rampLine (std::size_t capacity, std::size_t pushes)
{
    zel::EffectDelayLine line;
    line.prepare (capacity);
    for (std::size_t k = 0; k < pushes; ++k)
        line.push (static_cast<float> (k % 1000) * 0.01f);
    return line;
}

// Value pushed `back` pushes before the newest (back = 1 is the newest).
float pushedValue (std::size_t pushes, std::size_t back)
{
    return static_cast<float> ((pushes - back) % 1000) * 0.01f;
}

TEST (EffectDelayLine, ReadsOnlyWhatWasWrittenSincePrepareOrReset)
{
    auto line = rampLine (100, 10);
    EXPECT_FLOAT_EQ (line.read (1.0f), pushedValue (10, 1));
    EXPECT_FLOAT_EQ (line.read (10.0f), pushedValue (10, 10));
    EXPECT_EQ (line.read (10.5f), 0.0f) << "distance beyond the written history";
    EXPECT_EQ (line.read (11.0f), 0.0f);

    line.reset();
    for (float d : { 1.0f, 5.0f, 50.0f })
        EXPECT_EQ (line.read (d), 0.0f) << "stale storage reached the output at distance " << d;
    line.push (0.7f);
    EXPECT_FLOAT_EQ (line.read (1.0f), 0.7f);
    EXPECT_EQ (line.read (2.0f), 0.0f);
}

TEST (EffectDelayLine, InterpolatesLinearlyAndClampsDistance)
{
    const std::size_t pushes = 250; // wraps the 100-sample ring more than twice
    auto line = rampLine (100, pushes);
    const std::size_t size = line.samples.size();
    ASSERT_EQ (size, 100u);

    struct Case { float distance; float expected; };
    const Case cases[] = {
        { 2.0f, pushedValue (pushes, 2) },
        { 2.25f, 0.75f * pushedValue (pushes, 2) + 0.25f * pushedValue (pushes, 3) },
        { 37.5f, 0.5f * (pushedValue (pushes, 37) + pushedValue (pushes, 38)) },
        { 0.0f, pushedValue (pushes, 1) },                           // raised to 1
        { -3.0f, pushedValue (pushes, 1) },
        { 500.0f, pushedValue (pushes, size - 2) },                  // limited to size - 2
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (line.read (c.distance), c.expected, 1e-6) << "distance " << c.distance;
}

// A distance just above the write index puts the read position a hair below the
// ring's end. Single precision rounds that position up to exactly the size and reads
// one past the storage; the read must stay inside and interpolate last -> first.
TEST (EffectDelayLine, PositionJustBelowRingEndWrapsInside)
{
    std::mt19937 random (7);
    for (std::size_t capacity : { 4u, 580u, 7680u, 24000u, 576000u, 4608000u })
    {
        zel::EffectDelayLine line;
        line.prepare (capacity);
        const std::size_t size = line.samples.size();
        for (std::size_t k = 0; k < size; ++k)
            line.push (std::sin (0.001f * static_cast<float> (k)));

        std::uniform_int_distribution<std::size_t> extra (1, std::min<std::size_t> (size - 3, 60));
        for (int trial = 0; trial < 40; ++trial)
        {
            const std::size_t more = extra (random);
            for (std::size_t k = 0; k < more; ++k)
                line.push (std::sin (0.001f * static_cast<float> (size + k)));
            const std::size_t index = line.index;
            if (index < 1 || index > size - 3)
                continue;
            const float distance = std::nextafter (static_cast<float> (index), 1.0e9f);
            const double position = static_cast<double> (index) - distance + static_cast<double> (size);
            const double fraction = position - std::floor (position);
            const double expected = line.samples[size - 1] + (line.samples[0] - line.samples[size - 1]) * fraction;
            EXPECT_NEAR (line.read (distance), expected, 1e-5) << "size " << size << ", index " << index;
        }
    }
}

TEST (EffectDelayLine, PushSanitisesSamples)
{
    zel::EffectDelayLine line;
    line.prepare (16);
    const float in[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 100.0f, -40.0f, 0.25f };
    const float expected[] = { 0.0f, 0.0f, 32.0f, -32.0f, 0.25f };
    for (float v : in)
        line.push (v);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (line.read (static_cast<float> (5 - k)), expected[k]) << "sample " << k;
}

TEST (EffectDelayLine, SafeBeforePrepareAndTinyCapacity)
{
    zel::EffectDelayLine unprepared;
    unprepared.push (1.0f);
    unprepared.reset();
    EXPECT_EQ (unprepared.read (1.0f), 0.0f);

    zel::EffectDelayLine tiny;
    tiny.prepare (0);
    EXPECT_EQ (tiny.samples.size(), 4u);
    for (int k = 0; k < 9; ++k)
        tiny.push (static_cast<float> (k));
    EXPECT_EQ (tiny.read (1.0f), 8.0f);
    EXPECT_EQ (tiny.read (2.0f), 7.0f);
    EXPECT_EQ (tiny.read (3.0f), 7.0f) << "limited to size - 2";
}

// A run of reads and writes must return bit for bit what the same reads and
// writes one sample at a time return, whenever every read reaches back further
// than the run is long: through the ring's wrap, while the history is still
// shorter than the reads (silence), at the distance limits and for non-finite
// distances. Two twin lines get the same input; one runs, one steps.
TEST (EffectDelayLine, RunsMatchSampleBySampleReadsAndWrites)
{
    struct Case { std::size_t capacity; int run; float shortest; float longest; };
    const Case cases[] = {
        { 40, 7, 8.0f, 39.0f },       // tiny ring: every run wraps, reads hit the size - 2 limit
        { 300, 32, 33.0f, 120.0f },   // starts silent: the history fills during the runs
        { 1000, 32, 33.0f, 1200.0f }, // distances beyond the ring, clamped
        { 5000, 17, 400.0f, 410.0f }, // a slowly moving tap like the reverb's lines
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& c : cases)
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> sample (-40.0f, 40.0f);
        std::uniform_real_distribution<float> reach (c.shortest, c.longest);
        zel::EffectDelayLine stepped, run;
        stepped.prepare (c.capacity);
        run.prepare (c.capacity);

        for (int block = 0; block < 60; ++block)
        {
            std::vector<float> input (static_cast<std::size_t> (c.run));
            std::vector<float> distance (static_cast<std::size_t> (c.run));
            for (auto& v : input)
                v = sample (random);
            for (auto& d : distance)
                d = reach (random);
            input[0] = block % 7 == 0 ? nan : input[0];
            distance[1] = block % 5 == 0 ? inf : distance[1];
            distance[2] = block % 3 == 0 ? nan : distance[2];
            const auto fixed = stepped.tap (distance[3]);

            std::vector<float> expectedMoving, expectedFixed;
            for (int k = 0; k < c.run; ++k)
            {
                expectedMoving.push_back (stepped.read (distance[static_cast<std::size_t> (k)]));
                expectedFixed.push_back (stepped.read (fixed));
                stepped.push (input[static_cast<std::size_t> (k)]);
            }

            std::vector<float> moving (input.size()), still (input.size());
            run.readRun (distance.data(), moving.data(), c.run);
            run.readRun (fixed, still.data(), c.run);
            run.pushRun (input.data(), c.run);

            for (int k = 0; k < c.run; ++k)
            {
                const auto at = static_cast<std::size_t> (k);
                ASSERT_EQ (moving[at], expectedMoving[at]) << "capacity " << c.capacity << ", block " << block << ", sample " << k;
                ASSERT_EQ (still[at], expectedFixed[at]) << "capacity " << c.capacity << ", block " << block << ", sample " << k;
            }
            ASSERT_EQ (run.index, stepped.index);
            ASSERT_EQ (run.valid, stepped.valid);
            ASSERT_EQ (run.samples, stepped.samples);
        }
    }

    zel::EffectDelayLine unprepared;
    float out[3] = { 1.0f, 1.0f, 1.0f };
    const float distance[3] = { 5.0f, 6.0f, 7.0f };
    unprepared.readRun (distance, out, 3);
    unprepared.pushRun (distance, 3);
    EXPECT_EQ (out[0] + out[1] + out[2], 0.0f);
    EXPECT_EQ (unprepared.valid, 0u);
}

} // namespace
