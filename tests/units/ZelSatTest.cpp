/*
 * Tests the multiband saturator one channel at a time at 96 kHz, the doubled rate it runs at
 * behind the oversampler. Without drive the band split must sum back to the input, and band levels
 * must scale only their own bands. Drive, band mix, level and overall mix must shape a tone as the
 * saturation curve does when applied sample by sample. The tests also cover style crossfades, bad
 * and huge samples, bad rates, missing preparation, null pointers and channels beyond eight. The
 * UnitContract specialisation hands the unit to the shared contract suite with its own parameter
 * clamps.
 */
#include "ZelDSP/ZelSat.h"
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

// Default parameters with only the band count set; the zero-drive test relies on these defaults
// applying no drive.
zel::SatParameters flat (int bands)
{
    zel::SatParameters p;
    p.bands = bands;
    return p;
}

// Sets the master drive and gives all six bands, used or not, the same style.
zel::SatParameters driven (int bands, float driveDb, int style)
{
    auto p = flat (bands);
    p.masterDriveDb = driveDb;
    for (auto& b : p.band)
        b.style = style;
    return p;
}

// s is taken by value, so the caller's signal is untouched and the processed copy is returned; the
// unit keeps its state across calls.
Signal run (zel::ZelSat& sat, Signal s)
{
    float* ch[] = { s.data() };
    sat.process (ch, 1, (int) s.size());
    return s;
}

Signal runFresh (const zel::SatParameters& p, const Signal& in, double sampleRate = rate)
{
    return zeltest::runFreshMono<zel::ZelSat> (p, in, sampleRate);
}

TEST (ZelSat, ZeroDriveIsAnIdentityForEveryBandCount)
{
    const auto noise = zeltest::whiteNoise (20000, 0.5, 7);
    const auto sweep = zeltest::sweep (20.0, 40000.0, rate, 20000, 0.9);
    // Six band counts times two signals; the 2e-6 bound leaves room only for rounding from
    // splitting into bands and summing back.
    for (int bands = 1; bands <= 6; ++bands)
        for (const Signal* in : { &noise, &sweep })
        {
            auto p = flat (bands);
            for (auto& b : p.band)
                b.style = bands % 7; // the style does not matter without drive
            EXPECT_LT (maxDifference (runFresh (p, *in), *in), 2e-6) << bands << " bands";
        }
}

TEST (ZelSat, BandLevelsScaleTheirBands)
{
    const struct
    {
        int bands;
        int band;
        float levelDb;
        double toneHz;
        double expectDb;
        // By default crossover 0 sits at 60 Hz, far below the tones of the first five cases.
        float crossoverHz = 60.0f; // crossover 0
    } cases[] = {
        { 1, 0, -6.0f, 1000.0, -6.0 },   // no split: the whole signal
        { 1, 0, 12.0f, 200.0, 12.0 },
        { 2, 1, 6.0f, 12000.0, 6.0 },    // high band, crossover 60 Hz far below
        { 3, 0, -12.0f, 2000.0, 0.0 },   // low band (below 60 Hz) leaves a 2 kHz tone alone
        { 6, -1, -24.0f, 3000.0, -24.0 }, // every band
        // At the crossover frequency the one-pole low band is 3 dB down and the
        // remainder (input minus low band) 3.3 dB down.
        { 2, 0, -36.0f, 1000.0, -3.3, 1000.0f },
        { 2, 1, -36.0f, 1000.0, -3.0, 1000.0f },
    };
    for (const auto& c : cases)
    {
        auto p = flat (c.bands);
        p.crossovers[0] = c.crossoverHz;
        // A band of -1 applies the level to all six bands.
        for (int b = 0; b < 6; ++b)
            if (b == c.band || c.band < 0)
                p.band[(size_t) b].levelDb = c.levelDb;
        // 19200 samples are 200 ms; the gain is measured over the second 100 ms.
        const auto in = zeltest::sine (c.toneHz, rate, 19200, 0.25);
        const auto out = runFresh (p, in);
        EXPECT_NEAR (zeltest::toneGainDb (in, out, c.toneHz, rate, 9600, 19200), c.expectDb, 0.35)
            << c.bands << " bands, band " << c.band << " at " << c.toneHz << " Hz";
    }
}

TEST (ZelSat, DriveBlendLevelAndMixShapeAToneAsTheCurveDoes)
{
    // One band: the output is input + mix x (level x (band + blend x (curve(drive x band) - band)) - input),
    // blend = (1 - 1/drive) x band mix, drive = band drive + master drive. The first
    // three harmonics of a slow tone are compared with that formula applied sample by
    // sample (the anti-aliasing and the 5 Hz DC blocker do not touch them).
    const struct
    {
        int style;
        float bandDriveDb, masterDriveDb, bandMix, levelDb, mix;
    } cases[] = {
        { 0, 12.0f, 0.0f, 1.0f, 0.0f, 1.0f },  { 6, 0.0f, 12.0f, 1.0f, 0.0f, 1.0f },  { 6, 6.0f, 12.0f, 0.5f, 0.0f, 1.0f },
        { 3, 18.0f, 6.0f, 1.0f, -6.0f, 0.5f }, { 4, 24.0f, 0.0f, 1.0f, 0.0f, 1.0f },  { 1, 12.0f, 0.0f, 0.7f, 3.0f, 1.0f },
        { 5, 24.0f, 0.0f, 1.0f, 0.0f, 1.0f },  { 2, 12.0f, 0.0f, 1.0f, 0.0f, 0.3f },  { 0, 0.0f, 0.0f, 1.0f, -12.0f, 1.0f },
    };
    const double toneHz = 200.0;
    const auto in = zeltest::sine (toneHz, rate, 48000, 0.3);
    for (const auto& c : cases)
    {
        auto p = flat (1);
        p.masterDriveDb = c.masterDriveDb;
        p.mix = c.mix;
        p.band[0] = { c.bandDriveDb, c.bandMix, c.levelDb, c.style };
        const auto out = runFresh (p, in);

        // With 12 dB band drive alone, drive is about 3.98 and, with band mix 1, blend about
        // 0.749. The 6 + 12 dB case with band mix 0.5 gives drive about 7.94 and blend about
        // 0.437. With no drive, blend is 0 and the output is simply level x input.
        const double drive = std::pow (10.0, (c.bandDriveDb + c.masterDriveDb) / 20.0);
        const double blend = (1.0 - 1.0 / drive) * c.bandMix, level = std::pow (10.0, c.levelDb / 20.0);
        Signal expected (in.size());
        for (size_t n = 0; n < in.size(); ++n)
        {
            const double x = in[n];
            const double shaped = zel::saturationCurve ((float) (drive * x), c.style, (float) drive);
            expected[n] = (float) (x + c.mix * (level * (x + blend * (shaped - x)) - x));
        }
        // Amplitudes are taken over the second half, samples 24000 to 48000; each harmonic may
        // differ by 0.3% of the fundamental plus 1% of its expected value.
        const double fundamental = zeltest::toneAmplitude (expected, toneHz, rate, 24000, 48000);
        for (int k = 1; k <= 3; ++k)
        {
            const double want = zeltest::toneAmplitude (expected, k * toneHz, rate, 24000, 48000);
            const double got = zeltest::toneAmplitude (out, k * toneHz, rate, 24000, 48000);
            EXPECT_NEAR (got, want, 0.003 * fundamental + 0.01 * want) << "style " << c.style << " harmonic " << k;
        }
    }
}

TEST (ZelSat, DriveAddsHarmonicsOnlyInTheDrivenBand)
{
    // Two tones, one per band; only the high band is driven.
    auto p = flat (2);
    // The 100 Hz tone lies in the undriven band below the 1000 Hz crossover and the 3 kHz tone in
    // the driven band; their third harmonics are at 300 Hz and 9 kHz.
    p.crossovers[0] = 1000.0f;
    p.band[1].driveDb = 24.0f;
    const auto low = zeltest::sine (100.0, rate, 19200, 0.3);
    const auto high = zeltest::sine (3000.0, rate, 19200, 0.3);
    const auto outLow = runFresh (p, low), outHigh = runFresh (p, high);
    const double lowH3 = zeltest::toneAmplitude (outLow, 300.0, rate, 9600, 19200);
    const double highH3 = zeltest::toneAmplitude (outHigh, 9000.0, rate, 9600, 19200);
    EXPECT_GT (zeltest::toDb (highH3), -30.0);
    // The driven band's third harmonic must reach -30 dB, and the undriven one must sit at least
    // 20 dB below it.
    EXPECT_LT (zeltest::toDb (lowH3), zeltest::toDb (highH3) - 20.0);
}

TEST (ZelSat, ConstantInputSettlesBackToItself)
{
    for (int style = 0; style < 7; ++style)
    {
        // One second of DC at 0.3; with three bands at 30 dB master drive, every style must end
        // within 1e-4 of the input.
        const auto in = zeltest::dc (96000, 0.3f);
        const auto out = runFresh (driven (3, 30.0f, style), in);
        EXPECT_NEAR (out.back(), 0.3f, 1e-4) << "style " << style;
        EXPECT_TRUE (zeltest::allFinite (out));
    }
}

TEST (ZelSat, MixZeroPassesTheInput)
{
    auto p = driven (4, 30.0f, 4);
    p.mix = 0.0f;
    const auto in = zeltest::whiteNoise (4096, 0.8, 3);
    // With overall mix 0, the output must equal the input exactly despite the 30 dB drive.
    EXPECT_EQ (maxDifference (runFresh (p, in), in), 0.0);
}

TEST (ZelSat, StyleChangeCrossfadesWithoutAClickAndCompletes)
{
    const auto in = zeltest::sine (50.0, rate, 96000, 0.4);
    auto from = driven (1, 24.0f, 0), to = driven (1, 24.0f, 4);
    // A slow tone keeps the natural sample steps small; the change comes where the
    // two styles' outputs differ most, so a hard switch would be a large step.
    const auto oldStyle = runFresh (from, in), newStyle = runFresh (to, in);
    // Searches samples 40000 to 50000 for the largest gap between the two styles; requiring it to
    // exceed 0.3 makes sure a hard switch there would show as a large step.
    size_t change = 40000;
    for (size_t n = 40000; n < 50000; ++n)
        if (std::fabs (newStyle[n] - oldStyle[n]) > std::fabs (newStyle[change] - oldStyle[change]))
            change = n;
    ASSERT_GT (std::fabs (newStyle[change] - oldStyle[change]), 0.3f);
    zel::ZelSat sat;
    sat.prepare (rate, 512);
    sat.setParameters (from);
    Signal out = in;
    float* ch[] = { out.data() };
    // Two calls, so the new parameters take effect exactly at sample change.
    sat.process (ch, 1, (int) change);
    sat.setParameters (to);
    float* rest[] = { out.data() + change };
    sat.process (rest, 1, (int) (out.size() - change));

    // Largest sample step in the steady parts of both styles, and around the change.
    auto largestStep = [&] (size_t start, size_t end) {
        double worst = 0.0;
        for (size_t n = start + 1; n < end; ++n)
            worst = std::max (worst, (double) std::fabs (out[n] - out[n - 1]));
        return worst;
    };
    // The reference is the larger of the steps before the change (from sample 20000) and those
    // from 2000 samples after it. The 2000 samples after the change, which cover the 6 ms fade
    // (576 samples at 96 kHz), may step at most 25% more.
    const double steady = std::max (largestStep (20000, change), largestStep (change + 2000, 96000));
    EXPECT_LE (largestStep (change, change + 2000), steady * 1.25) << "steady " << steady;

    // After the 6 ms fade (and the DC blocker's settling) it is the new style alone.
    EXPECT_LT (maxDifference (out, newStyle, 96000 - 4800), 1e-3);
}

TEST (ZelSat, BadSamplesAreSanitised)
{
    Signal in = zeltest::sine (440.0, rate, 4096, 0.5);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[20] = std::numeric_limits<float>::infinity();
    in[30] = -1e30f;
    // 1e-38 is below the smallest normal float, about 1.18e-38.
    in[40] = 1e-38f;
    for (int style = 0; style < 7; ++style)
    {
        // Six bands at 36 dB master drive in every style: the output must stay finite and within
        // plus or minus 32.
        const auto out = runFresh (driven (6, 36.0f, style), in);
        EXPECT_TRUE (zeltest::allFinite (out)) << style;
        EXPECT_LE (zeltest::peak (out), 32.0) << style;
    }
    // Without drive: non-finite becomes 0 and huge values are held at ±32.
    const auto out = runFresh (flat (3), in);
    // Without drive, NaN and infinity come out near 0 and -1e30 near -32.
    EXPECT_NEAR (out[10], 0.0f, 1e-5);
    EXPECT_NEAR (out[20], 0.0f, 1e-5);
    EXPECT_NEAR (out[30], -32.0f, 1e-3);
}

TEST (ZelSat, ChannelsBeyondEightAndNullPointersAreLeftAlone)
{
    const auto in = zeltest::sine (1000.0, rate, 2048, 0.7);
    // Ten copies of the same tone; channel 3 is then made null.
    std::vector<Signal> data (10, in);
    float* ch[10];
    for (int c = 0; c < 10; ++c)
        ch[c] = data[(size_t) c].data();
    ch[3] = nullptr;
    zel::ZelSat sat;
    sat.prepare (rate, 512);
    sat.setParameters (driven (2, 24.0f, 0));
    sat.process (ch, 10, 2048);
    const auto single = runFresh (driven (2, 24.0f, 0), in);
    // Each of channels 0 to 7 except 3 must match a fresh single-channel run exactly, so each
    // channel keeps its own state; the null channel 3 and channels 8 and 9 must be untouched.
    for (int c = 0; c < 8; ++c)
    {
        if (c != 3)
        {
            EXPECT_EQ (maxDifference (data[(size_t) c], single), 0.0) << c;
        }
    }
    EXPECT_EQ (maxDifference (data[3], in), 0.0);
    EXPECT_EQ (maxDifference (data[8], in), 0.0);
    EXPECT_EQ (maxDifference (data[9], in), 0.0);
    sat.process (nullptr, 2, 64); // nothing to do, nothing to crash
    // A zero sample count must also be accepted.
    sat.process (ch, 2, 0);
}

TEST (ZelSat, SafeBeforePrepareAndWithBadRates)
{
    Signal in = zeltest::sine (440.0, 48000.0, 1024, 0.5);
    in[5] = std::numeric_limits<float>::quiet_NaN();
    {
        zel::ZelSat sat; // never prepared: sanitises only
        sat.reset();
        sat.setParameters (driven (3, 20.0f, 0));
        const auto out = run (sat, in);
        EXPECT_EQ (out[5], 0.0f);
        Signal expect = in;
        expect[5] = 0.0f;
        // Only the NaN is replaced, by 0; every other sample passes exactly despite the 20 dB
        // drive.
        EXPECT_EQ (maxDifference (out, expect), 0.0);
    }
    // Unusable rates fall back to 48000: the same result as preparing at 48000.
    const auto reference = runFresh (driven (3, 20.0f, 3), in, 48000.0);
    // 7999 Hz is tested alongside zero, negative, NaN and infinite rates, and each must match the
    // 48000 run exactly.
    for (double bad : { 0.0, -44100.0, 7999.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (maxDifference (runFresh (driven (3, 20.0f, 3), in, bad), reference), 0.0) << bad;
}

TEST (ZelSat, DisabledOnlySanitises)
{
    auto p = driven (3, 30.0f, 4);
    p.enabled = false;
    // Noise at level 40 goes beyond plus or minus 32, so disabled processing must clamp it there
    // and pass every other sample unchanged.
    Signal in = zeltest::whiteNoise (1024, 40.0, 5);
    const auto out = runFresh (p, in);
    for (size_t n = 0; n < in.size(); ++n)
        EXPECT_EQ (out[n], std::clamp (in[n], -32.0f, 32.0f));
}

} // namespace

namespace zeltest
{
// Supplies the static members that the shared UnitContract suite, instantiated below, calls for
// this unit; unlike the equaliser's, its renders are a single mono signal.
template <>
struct UnitContract<zel::ZelSat> : UnitContractDefaults
{
    using Parameters = zel::SatParameters;

    // Glides, style fades and coefficient updates across block edges.
    static Signal renderInBlocks (std::size_t, std::size_t block)
    {
        const auto in = harmonicTone (180.0, rate, 30000, 8, 0.6);
        auto start = driven (4, 12.0f, 2);
        auto later = driven (4, 30.0f, 5);
        later.crossovers = { 100, 800, 6000, 9000, 12000 };
        later.band[2].levelDb = -9.0f;
        later.mix = 0.6f;

        zel::ZelSat sat;
        sat.prepare (rate, 512);
        sat.setParameters (start);
        Signal out = in;
        float* head[] = { out.data() };
        // The first 1000 samples run in one call under the start settings. The later settings then
        // raise the drive from 12 to 30 dB, change style 2 to 5, move the crossovers, cut band 2
        // and set mix 0.6, and the rest runs from sample 1000 in the block size under test.
        sat.process (head, 1, 1000);
        sat.setParameters (later);
        runBlocks (sat, out, block, 1000);
        return out;
    }

    static Parameters badBase()
    {
        // Three bands, 12 dB master drive, style 1, and band 1 driven a further 6 dB.
        auto base = driven (3, 12.0f, 1);
        base.band[1].driveDb = 6.0f;
        return base;
    }

    // Each case pairs a fault with the setting it must act as. The unsorted set differs from its
    // expected set only in its first two crossovers. 50000 Hz is held at 43200, which is 0.45 x
    // 96000, and 5 Hz rises to 20. A NaN crossover acts as 960 Hz. Band count is held to 1..6,
    // drives to 36 dB, band mix to 1, level to -36 dB and style to 0..6. NaN or infinite master
    // drive, mix or band level falls back to the defaults.
    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "unsorted crossovers", [] (zel::SatParameters& p) { p.crossovers = { 5000, 200, 1000, 4000, 10000 }; },
              [] (zel::SatParameters& p) { p.crossovers = { 200, 5000, 1000, 4000, 10000 }; } },
            { "crossover above 0.45 x rate", [] (zel::SatParameters& p) { p.crossovers[1] = 50000.0f; },
              [] (zel::SatParameters& p) { p.crossovers[1] = 43200.0f; } },
            { "crossover below 20 Hz", [] (zel::SatParameters& p) { p.crossovers[0] = 5.0f; },
              [] (zel::SatParameters& p) { p.crossovers[0] = 20.0f; } },
            { "NaN crossover", [] (zel::SatParameters& p) { p.bands = 4; p.crossovers[2] = std::numeric_limits<float>::quiet_NaN(); },
              [] (zel::SatParameters& p) { p.bands = 4; p.crossovers[2] = 960.0f; } },
            { "band count", [] (zel::SatParameters& p) { p.bands = 99; }, [] (zel::SatParameters& p) { p.bands = 6; } },
            { "no bands", [] (zel::SatParameters& p) { p.bands = -3; }, [] (zel::SatParameters& p) { p.bands = 1; } },
            { "master drive", [] (zel::SatParameters& p) { p.masterDriveDb = 1e9f; }, [] (zel::SatParameters& p) { p.masterDriveDb = 36.0f; } },
            { "NaN master drive", [] (zel::SatParameters& p) { p.masterDriveDb = std::numeric_limits<float>::quiet_NaN(); },
              [] (zel::SatParameters& p) { p.masterDriveDb = Parameters {}.masterDriveDb; } },
            { "mix", [] (zel::SatParameters& p) { p.mix = -std::numeric_limits<float>::infinity(); }, [] (zel::SatParameters& p) { p.mix = Parameters {}.mix; } },
            { "band mix", [] (zel::SatParameters& p) { p.band[0].mix = 7.0f; }, [] (zel::SatParameters& p) { p.band[0].mix = 1.0f; } },
            { "band level", [] (zel::SatParameters& p) { p.band[1].levelDb = -500.0f; }, [] (zel::SatParameters& p) { p.band[1].levelDb = -36.0f; } },
            { "NaN band level", [] (zel::SatParameters& p) { p.band[1].levelDb = std::numeric_limits<float>::quiet_NaN(); },
              [] (zel::SatParameters& p) { p.band[1].levelDb = zel::SatBandParameters {}.levelDb; } },
            { "band drive", [] (zel::SatParameters& p) { p.band[2].driveDb = 90.0f; }, [] (zel::SatParameters& p) { p.band[2].driveDb = 36.0f; } },
            { "style", [] (zel::SatParameters& p) { p.band[0].style = 42; }, [] (zel::SatParameters& p) { p.band[0].style = 6; } },
            { "negative style", [] (zel::SatParameters& p) { p.band[0].style = -1; }, [] (zel::SatParameters& p) { p.band[0].style = 0; } },
        };
    }

    // 8192 samples of noise through a fresh unit at 96 kHz.
    static Signal renderWith (const Parameters& p) { return runFresh (p, whiteNoise (8192, 0.5, 11)); }
};

// Registers the shared contract tests for ZelSat under the Sat prefix.
INSTANTIATE_TYPED_TEST_SUITE_P (Sat, UnitContractTest, zel::ZelSat);
} // namespace zeltest
