#include "ZelEffects/EffectDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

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

} // namespace
