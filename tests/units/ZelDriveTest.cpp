/*
 * Unit tests for ZelDrive, run mono at 96 kHz through the small helpers below. They cover silence
 * under bias, the small-signal response of the DC blocker and tone filter, each style's curve, DC
 * removal, the 10 ms on/off fades with clearing, the style crossfade, sample sanitising, channel
 * handling, and unprepared or out-of-range rates. A UnitContract specialisation at the end feeds
 * the shared contract suite with a block-split render, out-of-range parameter cases and a plain
 * render.
 */
#include "ZelEffects/ZelDrive.h"
#include "ZelSaturationCurves/SaturationCurves.h"

#include "UnitContract.h"
#include "kit/TestKit.h"
#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using zeltest::Signal;
using zeltest::maxDifference;

constexpr double rate = 96000.0; // the doubled rate the unit runs at behind the oversampler
constexpr size_t fadeSamples = 960; // 10 ms at 96 kHz

// Output trim is fixed at 0 dB and the tone corner at 40 kHz, below the 0.45 x 96 kHz = 43.2 kHz
// limit; enabled keeps the DriveParameters default.
zel::DriveParameters params (int style, float driveDb, float bias = 0.0f, float mix = 1.0f)
{
    zel::DriveParameters p;
    p.style = style;
    p.driveDb = driveDb;
    p.bias = bias;
    p.mix = mix;
    p.outputDb = 0.0f;
    p.toneHz = 40000.0f;
    return p;
}

// Processes the stretch [start, end) of one signal in place in a single call. An end of 0 means
// the signal's end, so a stretch ending at sample 0 cannot be asked for.
void run (zel::ZelDrive& drive, Signal& s, size_t start = 0, size_t end = 0)
{
    if (end == 0)
        end = s.size();
    float* ch[] = { s.data() + start };
    drive.process (ch, 1, (int) (end - start));
}

// Hands the parameters, signal and rate to the shared runFreshMono helper, so each call starts
// from its own ZelDrive.
Signal runFresh (const zel::DriveParameters& p, Signal s, double sampleRate = rate)
{
    return zeltest::runFreshMono<zel::ZelDrive> (p, std::move (s), sampleRate);
}

// 6 styles x 5 biases x 3 drives gives 90 units. Silence must stay exactly zero even while a
// nonzero bias offsets the curve and every parameter jumps at sample 1000.
TEST (ZelDrive, SilenceStaysSilentWhateverTheBias)
{
    for (int style = 0; style < 6; ++style)
        for (float bias : { -1.0f, -0.5f, 0.3f, 0.5f, 1.0f })
            for (float driveDb : { 0.0f, 12.0f, 48.0f })
            {
                zel::ZelDrive drive;
                drive.prepare (rate, 512);
                drive.setParameters (params (style, driveDb, bias));
                // 4800 samples is 50 ms at 96 kHz; the first 1000 run under the first settings.
                Signal s = zeltest::silence (4800);
                run (drive, s, 0, 1000);
                // Bias, drive and style all moving at once: still nothing comes out.
                drive.setParameters (params ((style + 3) % 6, 48.0f - driveDb, -bias));
                run (drive, s, 1000, 4800);
                EXPECT_EQ (zeltest::peak (s), 0.0) << "style " << style << " bias " << bias << " drive " << driveDb;
            }
}

TEST (ZelDrive, SmallSignalsPassTheDcBlockerAndToneCorners)
{
    // At 0 dB drive a tiny signal stays in the curves' linear part, so the wet path
    // shows the 5 Hz DC blocker and the tone low-pass.
    const struct
    {
        float toneHz;
        double frequencyHz;
        double expectDb;
        float outputDb = 0.0f;
        float mix = 1.0f;
    } cases[] = { { 40000.0f, 5.0, -3.01 },
                  { 40000.0f, 1000.0, 0.0 },
                  { 2000.0f, 2000.0, -3.01 },
                  { 500.0f, 500.0, -3.01 },
                  { 40000.0f, 1000.0, -12.0, -12.0f },         // the trim acts on the processed share
                  { 40000.0f, 1000.0, -4.07, -12.0f, 0.5f } }; // 0.5 dry + 0.5 x 0.251 processed
    // The -3.01 dB cases sit at each filter corner. In the last case 0.5 + 0.5 x 0.251 = 0.626,
    // and 20 log10 0.626 gives -4.07 dB.
    for (const auto& c : cases)
    {
        auto p = params (0, 0.0f, 0.0f, c.mix);
        p.toneHz = c.toneHz;
        p.outputDb = c.outputDb;
        // The period is truncated to whole samples: 5 Hz gives 19200, 2000 Hz gives 48. Gain is
        // read over periods 4 to 8 so the filters have settled first.
        const size_t period = (size_t) (rate / c.frequencyHz);
        const auto in = zeltest::sine (c.frequencyHz, rate, period * 8, 1e-3);
        const auto out = runFresh (p, in);
        EXPECT_NEAR (zeltest::toneGainDb (in, out, c.frequencyHz, rate, period * 4, period * 8), c.expectDb, 0.15)
            << c.frequencyHz << " Hz, tone " << c.toneHz;
    }
}

TEST (ZelDrive, EachStyleShapesWithItsCurve)
{
    // Full mix, 0 dB trim: the output is curve(drive x input + bias) minus the curve's
    // value at the bias. The first three harmonics of a slow tone are compared with
    // that applied sample by sample (anti-aliasing, DC blocker and the open tone
    // filter leave them alone). "Soft Clip" must be tanh, not the saturator's x / (1 + |x|).
    const auto hardClip = [] (double v) { return std::clamp (v, -1.0, 1.0); };
    const struct
    {
        int style;
        int curve; // -1: hard clip
        float driveDb;
    } cases[] = { { 0, 0, 12.0f }, { 1, 1, 12.0f }, { 2, -1, 12.0f }, { 3, 4, 18.0f }, { 4, 5, 18.0f }, { 5, 6, 6.0f } };
    const double toneHz = 200.0;
    const auto in = zeltest::sine (toneHz, rate, 48000, 0.5);
    for (float bias : { 0.0f, 0.3f })
        for (const auto& c : cases)
        {
            auto p = params (c.style, c.driveDb, bias);
            p.toneHz = 1e6f; // limited to 0.45 x rate
            const auto out = runFresh (p, in);
            // Linear drive from dB: 12 dB gives about 3.98, 18 dB about 7.94, 6 dB about 2.0.
            const double drive = std::pow (10.0, c.driveDb / 20.0);
            auto curve = [&] (double v) {
                return c.curve < 0 ? hardClip (v) : (double) zel::saturationCurve ((float) v, c.curve, (float) drive);
            };
            Signal expected (in.size());
            for (size_t n = 0; n < in.size(); ++n)
                expected[n] = (float) (curve (drive * in[n] + bias) - curve (bias));
            // The measurement window, samples 24000 to 48000, holds 50 whole cycles of 200 Hz and
            // skips the start-up.
            const double fundamental = zeltest::toneAmplitude (expected, toneHz, rate, 24000, 48000);
            for (int k = 1; k <= 3; ++k)
            {
                const double want = zeltest::toneAmplitude (expected, k * toneHz, rate, 24000, 48000);
                const double got = zeltest::toneAmplitude (out, k * toneHz, rate, 24000, 48000);
                // The tolerance is 0.3% of the fundamental plus 1% of the harmonic being checked.
                EXPECT_NEAR (got, want, 0.003 * fundamental + 0.01 * want) << "style " << c.style << " bias " << bias << " harmonic " << k;
            }
        }
}

TEST (ZelDrive, ConstantInputLosesItsWetShare)
{
    // Hard clip, 12 dB: the constant 0.5 shapes to 1, and the DC blocker takes the
    // whole wet signal down to 0, so the output settles to the dry share.
    for (float mix : { 1.0f, 0.35f })
    {
        const auto out = runFresh (params (2, 12.0f, 0.0f, mix), zeltest::dc (96000, 0.5f));
        // With mix 0.35 the settled value is 0.5 x 0.65 = 0.325, the dry share alone.
        EXPECT_NEAR (out.back(), 0.5f * (1.0f - mix), 1e-5) << mix;
        // Hard clip of 0.5 x 3.98 gives 1, so early on the wet share nears mix x 1. The bar 0.325
        // + 0.105 = 0.43 for mix 0.35 shows it before the DC blocker removes it.
        EXPECT_GT (out[1], 0.5f * (1.0f - mix) + 0.3f * mix) << mix; // clipped to 1 at first
    }
}

TEST (ZelDrive, SwitchingOffFadesOverTenMillisecondsThenClears)
{
    const auto in = zeltest::sine (300.0, rate, 9600, 0.5);
    const size_t off = 2000;
    auto on = params (3, 18.0f, 0.2f);
    auto disabled = on;
    disabled.enabled = false;

    // The steady unit stays enabled as the reference for the wet signal the fading unit would have
    // made.
    zel::ZelDrive fading, steady;
    for (auto* d : { &fading, &steady })
    {
        d->prepare (rate, 512);
        d->setParameters (on);
    }
    Signal a = in, b = in;
    run (fading, a, 0, off);
    run (steady, b, 0, off);
    fading.setParameters (disabled);
    run (fading, a, off, a.size());
    run (steady, b, off, b.size());

    // The processed share relative to an undisturbed unit is the fade level.
    for (size_t k = 0; k < fadeSamples; k += 10)
    {
        const size_t n = off + k;
        // At full mix, b minus the dry input is the undisturbed wet difference. Samples where it
        // is under 0.05 are skipped so the ratio never divides by a near-zero value.
        const double wet = b[n] - in[n];
        if (std::fabs (wet) > 0.05)
        {
            // The level already drops on the first sample after the change: k = 0 expects 1 -
            // 1/960 = 0.99896, and k = 950 expects 0.0104.
            EXPECT_NEAR ((a[n] - in[n]) / wet, 1.0 - (double) (k + 1) / fadeSamples, 0.005) << k;
        }
    }
    size_t lastWet = 0;
    // Finds the last sample that still differs from the dry input, which marks where the fade out
    // actually ended.
    for (size_t n = off; n < a.size(); ++n)
        if (a[n] != in[n])
            lastWet = n;
    RecordProperty ("fadeOutSamples", std::to_string (lastWet + 1 - off));
    // 960 steps of 1/960 in float may leave a rounding residue for one more sample.
    EXPECT_GE (lastWet + 1 - off, fadeSamples - 1);
    EXPECT_LE (lastWet + 1 - off, fadeSamples + 1);
    // Some wet signal must remain 50 to 100 samples before the fade's end, so the fade cannot have
    // finished early.
    EXPECT_GT (maxDifference (a, in, off + fadeSamples - 100, off + fadeSamples - 50), 0.0);

    // Re-enabled on silence: a cleared state gives exactly nothing back.
    fading.setParameters (params (3, 18.0f, 0.0f));
    Signal quiet = zeltest::silence (2000);
    run (fading, quiet);
    EXPECT_EQ (zeltest::peak (quiet), 0.0);
}

TEST (ZelDrive, SwitchingOnFadesInOverTenMilliseconds)
{
    auto p = params (0, 24.0f);
    p.enabled = false;
    zel::ZelDrive drive;
    drive.prepare (rate, 512);
    drive.setParameters (p);
    Signal s = zeltest::sine (300.0, rate, 4800, 0.5);
    const auto in = s;
    run (drive, s, 0, 1000);
    // While disabled, the unit passes its input unchanged, bit for bit.
    EXPECT_EQ (maxDifference (s, in, 0, 1000), 0.0);
    p.enabled = true;
    drive.setParameters (p);
    run (drive, s, 1000, s.size());
    // The change is gradual: the first 1 ms differs far less than the fifth.
    EXPECT_LT (maxDifference (s, in, 1000, 1096) * 3.0, maxDifference (s, in, 1400, 1496));
}

TEST (ZelDrive, StyleChangeCrossfadesWithoutAClickAndCompletes)
{
    const auto in = zeltest::sine (50.0, rate, 96000, 0.4);
    const auto from = params (2, 20.0f, 0.1f), to = params (3, 20.0f, 0.1f);
    // A slow tone keeps the natural sample steps small; the change comes where the
    // two styles' outputs differ most, so a hard switch would be a large step.
    const auto oldStyle = runFresh (from, in), newStyle = runFresh (to, in);
    // Searches 40000 to 50000 for the sample where the two styles differ most and switches there,
    // making a hard switch as audible as possible.
    size_t change = 40000;
    for (size_t n = 40000; n < 50000; ++n)
        if (std::fabs (newStyle[n] - oldStyle[n]) > std::fabs (newStyle[change] - oldStyle[change]))
            change = n;
    // Requires at least a 0.3 gap there, or the click check below would prove nothing.
    ASSERT_GT (std::fabs (newStyle[change] - oldStyle[change]), 0.3f);
    zel::ZelDrive drive;
    drive.prepare (rate, 512);
    drive.setParameters (from);
    Signal out = in;
    run (drive, out, 0, change);
    drive.setParameters (to);
    run (drive, out, change, out.size());

    auto largestStep = [&] (size_t start, size_t end) {
        double worst = 0.0;
        for (size_t n = start + 1; n < end; ++n)
            worst = std::max (worst, (double) std::fabs (out[n] - out[n - 1]));
        return worst;
    };
    // The natural largest step comes from outside the 2000-sample (about 21 ms) window after the
    // change, both before and after it.
    const double steady = std::max (largestStep (20000, change), largestStep (change + 2000, 96000));
    // Inside the crossfade window no step may exceed the natural largest step by more than 25%.
    EXPECT_LE (largestStep (change, change + 2000), steady * 1.25) << "steady " << steady;
    // In the last 4800 samples (50 ms) the output must match a fresh unit in the new style to
    // within 1e-3, showing the crossfade completed.
    EXPECT_LT (maxDifference (out, runFresh (to, in), 96000 - 4800), 1e-3);
}

TEST (ZelDrive, MixZeroPassesTheSanitisedInput)
{
    Signal in = zeltest::whiteNoise (2048, 0.8, 9);
    in[7] = std::numeric_limits<float>::quiet_NaN();
    in[8] = 100.0f;
    // At mix 0 the output equals the input after sanitising: NaN becomes 0 and 100 is limited to
    // 32, as the expected signal below shows.
    const auto out = runFresh (params (4, 30.0f, 0.4f, 0.0f), in);
    in[7] = 0.0f;
    in[8] = 32.0f;
    EXPECT_EQ (maxDifference (out, in), 0.0);
}

TEST (ZelDrive, BadSamplesAreSanitised)
{
    Signal in = zeltest::sine (440.0, rate, 4096, 0.5);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[20] = -std::numeric_limits<float>::infinity();
    in[30] = 1e30f;
    // 1e-38 lies below the smallest normal float.
    in[40] = 1e-38f;
    for (int style = 0; style < 6; ++style)
    {
        auto p = params (style, 48.0f, 1.0f);
        p.outputDb = 24.0f;
        const auto out = runFresh (p, in);
        EXPECT_TRUE (zeltest::allFinite (out)) << style;
        // Even at 48 dB drive, bias 1 and +24 dB trim, the output peak stays within 32.
        EXPECT_LE (zeltest::peak (out), 32.0) << style;
    }
}

TEST (ZelDrive, OnlyTheFirstTwoChannelsAreProcessed)
{
    const auto in = zeltest::sine (1000.0, rate, 2048, 0.7);
    std::vector<Signal> data (3, in);
    float* ch[] = { data[0].data(), data[1].data(), data[2].data() };
    zel::ZelDrive drive;
    drive.prepare (rate, 512);
    drive.setParameters (params (0, 24.0f));
    // With three channels, only the first two must match a mono run exactly; the third must come
    // back untouched.
    drive.process (ch, 3, 2048);
    const auto single = runFresh (params (0, 24.0f), in);
    EXPECT_EQ (maxDifference (data[0], single), 0.0);
    EXPECT_EQ (maxDifference (data[1], single), 0.0);
    EXPECT_EQ (maxDifference (data[2], in), 0.0);

    Signal second = in;
    // A null channel pointer is skipped, and the channel after it is still processed as in a mono
    // run.
    float* gap[] = { nullptr, second.data() };
    zel::ZelDrive other;
    other.prepare (rate, 512);
    other.setParameters (params (0, 24.0f));
    other.process (gap, 2, 2048);
    EXPECT_EQ (maxDifference (second, single), 0.0);
    // A null channel array, zero channels and a negative sample count are only required not to
    // crash; nothing is checked.
    other.process (nullptr, 2, 64);
    other.process (gap, 0, 64);
    other.process (gap, 2, -1);
}

TEST (ZelDrive, SafeBeforePrepareAndWithBadRates)
{
    Signal in = zeltest::sine (440.0, rate, 1024, 0.5);
    in[5] = std::numeric_limits<float>::quiet_NaN();
    {
        // An unprepared unit still sanitises samples: NaN becomes 0 and the rest pass unchanged.
        zel::ZelDrive drive; // never prepared: sanitises only
        drive.reset();
        drive.setParameters (params (0, 20.0f));
        Signal out = in;
        run (drive, out);
        Signal expect = in;
        expect[5] = 0.0f;
        EXPECT_EQ (maxDifference (out, expect), 0.0);
    }
    // Non-finite rates must behave as 96 kHz; finite rates are limited to the range 8 kHz to 768
    // kHz, so 1000 and -5 act as 8000.
    const struct
    {
        double given, used;
    } rates[] = { { std::numeric_limits<double>::quiet_NaN(), 96000.0 },
                  { std::numeric_limits<double>::infinity(), 96000.0 },
                  { 1000.0, 8000.0 },
                  { -5.0, 8000.0 },
                  { 1e7, 768000.0 } };
    const auto p = params (3, 20.0f, 0.3f, 0.5f);
    for (const auto& r : rates)
        EXPECT_EQ (maxDifference (runFresh (p, in, r.given), runFresh (p, in, r.used)), 0.0) << r.given;
}

} // namespace

namespace zeltest
{
// Supplies the shared contract suite with ZelDrive's parameter type, renders and parameter cases.
template <>
struct UnitContract<zel::ZelDrive> : UnitContractDefaults
{
    using Parameters = zel::DriveParameters;

    // Glides, a style fade and coefficient updates across block edges, then the fade out.
    static Signal renderInBlocks (std::size_t, std::size_t block)
    {
        // A 180 Hz harmonic tone of 30000 samples. The first 1000 samples run in one call with
        // style 1 before the parameters change.
        const auto in = harmonicTone (180.0, rate, 30000, 8, 0.6);
        auto later = params (4, 30.0f, -0.3f, 0.7f);
        later.toneHz = 3000.0f;
        later.outputDb = -3.0f;
        auto off = later;
        off.enabled = false;

        zel::ZelDrive drive;
        drive.prepare (rate, 512);
        drive.setParameters (params (1, 6.0f, 0.2f, 0.5f));
        Signal out = in;
        run (drive, out, 0, 1000);
        drive.setParameters (later);
        // Style, drive, bias, mix, tone and trim all change at once, and from here to 20000 the
        // signal is cut into blocks of the given size. Only the block size is used; the first
        // argument is ignored.
        runBlocks (drive, out, block, 1000, 20000);
        drive.setParameters (off);
        // The unit is switched off at 20000, so the fade out and clearing also cross block edges.
        runBlocks (drive, out, block, 20000);
        return out;
    }

    static Parameters badBase() { return params (1, 18.0f, 0.2f, 0.8f); }

    // Each case pairs a setter for a bad value with one for the value it should act as. Non-finite
    // values map to the struct's default and out-of-range ones to the nearest limit: 200 dB to 48,
    // 60 kHz to 43.2 kHz, 3 Hz to 100, style 17 to 5, -4 to 0.
    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "NaN drive", [] (zel::DriveParameters& p) { p.driveDb = std::numeric_limits<float>::quiet_NaN(); }, [] (zel::DriveParameters& p) { p.driveDb = Parameters {}.driveDb; } },
            { "drive", [] (zel::DriveParameters& p) { p.driveDb = 200.0f; }, [] (zel::DriveParameters& p) { p.driveDb = 48.0f; } },
            { "NaN tone", [] (zel::DriveParameters& p) { p.toneHz = std::numeric_limits<float>::infinity(); }, [] (zel::DriveParameters& p) { p.toneHz = Parameters {}.toneHz; } },
            { "tone above 0.45 x rate", [] (zel::DriveParameters& p) { p.toneHz = 60000.0f; }, [] (zel::DriveParameters& p) { p.toneHz = 43200.0f; } },
            { "tone", [] (zel::DriveParameters& p) { p.toneHz = 3.0f; }, [] (zel::DriveParameters& p) { p.toneHz = 100.0f; } },
            { "NaN bias", [] (zel::DriveParameters& p) { p.bias = std::numeric_limits<float>::quiet_NaN(); }, [] (zel::DriveParameters& p) { p.bias = Parameters {}.bias; } },
            { "bias", [] (zel::DriveParameters& p) { p.bias = -9.0f; }, [] (zel::DriveParameters& p) { p.bias = -1.0f; } },
            { "NaN output", [] (zel::DriveParameters& p) { p.outputDb = std::numeric_limits<float>::quiet_NaN(); }, [] (zel::DriveParameters& p) { p.outputDb = Parameters {}.outputDb; } },
            { "output", [] (zel::DriveParameters& p) { p.outputDb = 99.0f; }, [] (zel::DriveParameters& p) { p.outputDb = 24.0f; } },
            { "NaN mix", [] (zel::DriveParameters& p) { p.mix = std::numeric_limits<float>::quiet_NaN(); }, [] (zel::DriveParameters& p) { p.mix = Parameters {}.mix; } },
            { "mix", [] (zel::DriveParameters& p) { p.mix = 3.0f; }, [] (zel::DriveParameters& p) { p.mix = 1.0f; } },
            { "style", [] (zel::DriveParameters& p) { p.style = 17; }, [] (zel::DriveParameters& p) { p.style = 5; } },
            { "negative style", [] (zel::DriveParameters& p) { p.style = -4; }, [] (zel::DriveParameters& p) { p.style = 0; } },
        };
    }

    // A fresh unit on a 150 Hz harmonic tone of 8192 samples.
    static Signal renderWith (const Parameters& p) { return runFresh (p, harmonicTone (150.0, rate, 8192, 8, 0.7)); }
};

// Registers ZelDrive with the typed contract suite under the name Drive.
INSTANTIATE_TYPED_TEST_SUITE_P (Drive, UnitContractTest, zel::ZelDrive);
} // namespace zeltest
