/*
 * Checks the style helpers against tables of inputs and expected outputs: note naming, clamped
 * rounding, meter sanitising and typeface lookup. Each table row is checked in its own loop pass
 * with EXPECT rather than ASSERT, so a failing row prints its input and the remaining rows still
 * run. Non-finite, huge, negative and half-way inputs sit beside ordinary ones so the edges of
 * each helper are fixed by the tables.
 */
#include "EditorProbe.h"

#include "PluginEditor/EditorStyle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zel_style;

namespace
{
// Shared non-finite inputs for the tables below; NaN and both infinities must map to a fallback,
// never pass through.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();
} // namespace

// The rows fix round-to-nearest (59.5 gives C4, 59.49 gives B3), clamping above 127 to G9 up to
// float max, and "--" for non-finite or negative input; -0.0 counts as zero, yet -0.2, which would
// round to zero, is still rejected.
TEST (NoteName, NamesRoundedClampedAndRejected)
{
    const struct
    {
        float note;
        const char* name;
    } cases[] = {
        { 60.0f, "C4" }, { 60.4f, "C4" }, { 59.5f, "C4" }, { 59.49f, "B3" }, { 0.0f, "C-1" }, { -0.0f, "C-1" },
        { 0.49f, "C-1" }, { 61.0f, "C#4" }, { 69.0f, "A4" }, { 127.0f, "G9" }, { 127.4f, "G9" }, { 200.0f, "G9" },
        { 1.0e30f, "G9" }, { std::numeric_limits<float>::max(), "G9" }, { inf, "--" }, { -inf, "--" }, { notANumber, "--" },
        { -1.0f, "--" }, { -0.2f, "--" }, { -1.0e30f, "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.note), juce::String (c.name)) << "note " << c.note;
}

// Huge magnitudes must give the bounds rather than overflow an int, NaN gives the last argument
// (-1 or 0 here), and halves round away from zero: 2.5 to 3, -2.5 to -3.
TEST (RoundClamped, ClampsBeforeRounding)
{
    EXPECT_EQ (roundClamped (1.0e300, 0, 127, -1), 127);
    EXPECT_EQ (roundClamped (-1.0e300, 0, 127, -1), 0);
    EXPECT_EQ (roundClamped (std::numeric_limits<double>::quiet_NaN(), 0, 127, -1), -1);
    EXPECT_EQ (roundClamped (2.5, 0, 127, -1), 3);
    EXPECT_EQ (roundClamped (-2.5, -10, 10, 0), -3);
}

// Each row is value, floor, ceiling, steps per unit and rule. Steps 10000 turn 0.123456 into
// 0.1235 and steps 10 turn -12.34 into -12.3. Under clamp, non-finite values give the floor; under
// the floor rule anything outside -1..127 becomes -1, and steps 0 leaves 64.2 unquantised.
TEST (MeterReading, NonFiniteAndOutOfRangeBecomeSafeValues)
{
    const struct
    {
        float value, floor, ceiling, steps;
        OutOfRange rule;
        float expected;
    } cases[] = {
        // Main meters: 0..1000 in steps of 1/10000.
        { notANumber, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 0.0f },
        { inf, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 0.0f },
        { -inf, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 0.0f },
        { 2000.0f, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 1000.0f },
        { -3.0f, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 0.0f },
        { 0.123456f, 0.0f, 1000.0f, 10000.0f, OutOfRange::clamp, 0.1235f },
        // Gate readouts: dB to 0.1, non-finite as -90.
        { notANumber, -90.0f, 24.0f, 10.0f, OutOfRange::clamp, -90.0f },
        { -12.34f, -90.0f, 24.0f, 10.0f, OutOfRange::clamp, -12.3f },
        // Pitch: out of range means "no voice".
        { 300.0f, -1.0f, 127.0f, 0.0f, OutOfRange::floor, -1.0f },
        { -7.0f, -1.0f, 127.0f, 0.0f, OutOfRange::floor, -1.0f },
        { 64.2f, -1.0f, 127.0f, 0.0f, OutOfRange::floor, 64.2f },
    };
    for (const auto& c : cases)
    {
        const auto v = sanitiseMeter (c.value, c.floor, c.ceiling, c.steps, c.rule);
        EXPECT_NEAR (v, c.expected, 1.0e-5f) << "value " << c.value;
        // The printed value must never read "nan", so text built from a meter cannot show it.
        EXPECT_FALSE (juce::String (v).containsIgnoreCase ("nan"));
    }

    // readMeter loads the atomic itself; a NaN stored there must come back as the floor, 0.
    std::atomic<float> meter { notANumber };
    EXPECT_EQ (readMeter (meter, 0.0f, 1000.0f, 10000.0f), 0.0f);
}

// Two calls must return the same typeface pointer; the strong face has a bold style and the
// regular one does not; face() keeps the requested height and is bold through either its flag or
// the strong typeface.
TEST (Typefaces, ResolvedOnceWithTheirStyles)
{
    EXPECT_EQ (regularTypeface().get(), regularTypeface().get());
    EXPECT_TRUE (strongTypeface()->getStyle().containsIgnoreCase ("Bold")) << strongTypeface()->getStyle();
    EXPECT_FALSE (regularTypeface()->getStyle().containsIgnoreCase ("Bold"));
    EXPECT_TRUE (monoTypeface()->getName().containsIgnoreCase ("Mono")) << monoTypeface()->getName();
    EXPECT_FLOAT_EQ (face (12.5f, true).getHeight(), 12.5f);
    EXPECT_TRUE (face (12.5f, true).isBold() || face (12.5f, true).getTypefacePtr() == strongTypeface());
}
