#include "ZelEffects/ZelVerb.h"

#include "UnitContract.h"
#include "kit/EchoMeasure.h"
#include "kit/TestKit.h"
#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using zeltest::Signal;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Return only (mix 1), no ducking, no pre-delay, open input and loop filters.
zel::VerbParameters wetOnly()
{
    zel::VerbParameters p;
    p.enabled = true;
    p.predelayMs = 0.0f;
    p.dampingHz = 1.0e6f; // clamped to 0.45 x rate
    p.lowcutHz = 10.0f;
    p.duck = 0.0f;
    p.mix = 1.0f;
    return p;
}

using zeltest::Stereo;
using VerbRun = zeltest::StereoRun<zel::ZelVerb>;

Stereo impulseResponse (const zel::VerbParameters& p, double rate, double seconds)
{
    const auto length = static_cast<std::size_t> (seconds * rate);
    VerbRun run (p, rate);
    return run.run (zeltest::impulse (length, 100), zeltest::impulse (length, 100));
}

long firstArrival (const Stereo& s)
{
    const long l = zeltest::firstAbove (s.left, 1e-4), r = zeltest::firstAbove (s.right, 1e-4);
    return l < 0 ? r : (r < 0 ? l : std::min (l, r));
}

// --- Time ---------------------------------------------------------------------

// The pre-delay holds the input back by exactly its length: a reverb with pre-delay
// P fed an impulse gives the same response as one without pre-delay fed the impulse
// P later (the modulators then see the same arrival). Nothing comes out before the
// pre-delay plus the shortest line.
TEST (ZelVerb, FirstOutputComesAfterThePredelay)
{
    struct Case { double rate; float predelayMs; double expectedMs; };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.5 }, { 48000.0, 10.0f, 10.0 }, { 48000.0, 100.0f, 100.0 }, { 48000.0, 500.0f, 500.0 },
        { 96000.0, 10.0f, 10.0 }, { 44100.0, 250.0f, 250.0 },
        { 48000.0, nan, 25.0 }, { 48000.0, 1000.0f, 500.0 }, { 48000.0, -5.0f, 0.0 },
    };
    const std::size_t at = 100;
    for (const auto& c : cases)
    {
        const auto shift = static_cast<std::size_t> (std::lround (c.expectedMs * 0.001 * c.rate));
        const auto length = at + shift + static_cast<std::size_t> (0.1 * c.rate);
        auto p = wetOnly();
        p.size = 0.0f;
        VerbRun plain (p, c.rate);
        const auto late = plain.run (zeltest::impulse (length, at + shift), zeltest::impulse (length, at + shift));
        p.predelayMs = c.predelayMs;
        VerbRun delayed (p, c.rate);
        const auto out = delayed.run (zeltest::impulse (length, at), zeltest::impulse (length, at));

        const long first = firstArrival (out);
        // The shortest line at size 0 is 0.45 x 1499 samples at 48 kHz, less the modulation.
        EXPECT_GE (first, static_cast<long> (at + shift) + static_cast<long> ((0.45 * 1499.0 / 48000.0 - 0.00035) * c.rate))
            << "pre-delay " << c.predelayMs << " ms at " << c.rate << " Hz";
        EXPECT_EQ (first, firstArrival (late)) << "pre-delay " << c.predelayMs << " ms at " << c.rate << " Hz";
        float worst = 0.0f;
        for (std::size_t n = 0; n < length; ++n)
            worst = std::max ({ worst, std::abs (out.left[n] - late.left[n]), std::abs (out.right[n] - late.right[n]) });
        EXPECT_LT (worst, 1e-5f) << "pre-delay " << c.predelayMs << " ms at " << c.rate << " Hz";
    }
}

// Size scales the line lengths from 0.45 to 2 times their base (and with the rate):
// the first echo of an impulse is the shortest line, (1.55 size + 0.45) x 1499
// samples at 48 kHz, moved by that line's modulator (phase 0 at the start).
TEST (ZelVerb, SizeSetsTheLineLengths)
{
    struct Case { double rate; float size; double expectedLength; };
    const Case cases[] = {
        { 48000.0, 0.0f, 674.55 }, { 48000.0, 0.6f, 2068.62 }, { 48000.0, 1.0f, 2998.0 },
        { 96000.0, 0.5f, 1.225 * 1499.0 * 2.0 }, { 44100.0, 1.0f, 2998.0 * 44100.0 / 48000.0 },
        { 48000.0, nan, 2068.62 }, { 48000.0, 3.0f, 2998.0 }, { 48000.0, -1.0f, 674.55 },
    };
    const std::size_t at = 100;
    for (const auto& c : cases)
    {
        auto p = wetOnly();
        p.size = c.size;
        const auto ir = impulseResponse (p, c.rate, (at + 2.5 * c.expectedLength) / c.rate);
        const double arrival = static_cast<double> (at) + c.expectedLength;
        const double modulation = 0.00035 * c.rate * std::sin (2.0 * zeltest::pi * 0.13 / c.rate * arrival);
        EXPECT_NEAR (static_cast<double> (firstArrival (ir)), arrival + modulation, 1.5)
            << "size " << c.size << " at " << c.rate << " Hz";
    }
}

// The input low-cut is a one-pole high-pass, k = 1 - e^(-2 pi f / rate), ahead of
// the network: a steady tone's return drops by that filter's gain against the
// lowest cutoff (10 Hz).
TEST (ZelVerb, InputLowCutFiltersTheReturn)
{
    const double rate = 48000.0;
    struct Case { float lowcutHz; double usedHz, toneHz; };
    const Case cases[] = {
        { 600.0f, 600.0, 60.0 }, { 600.0f, 600.0, 3000.0 }, { 150.0f, 150.0, 100.0 }, { 1.0e6f, 0.4 * rate, 3000.0 },
    };
    auto highPassDb = [&] (double hz, double toneHz) {
        const double k = 1.0 - std::exp (-2.0 * zeltest::pi * hz / rate), w = 2.0 * zeltest::pi * toneHz / rate;
        // 1 - k / (1 - (1 - k) e^-jw) = (1 - k)(1 - e^-jw) / (1 - (1 - k) e^-jw)
        const double num = (1.0 - k) * std::hypot (1.0 - std::cos (w), std::sin (w));
        const double den = std::hypot (1.0 - (1.0 - k) * std::cos (w), (1.0 - k) * std::sin (w));
        return 20.0 * std::log10 (num / den);
    };
    for (const auto& c : cases)
    {
        const auto tone = zeltest::sine (c.toneHz, rate, 72000, 0.5);
        auto returnDb = [&] (float lowcutHz) {
            auto p = wetOnly();
            p.lowcutHz = lowcutHz;
            VerbRun run (p);
            return zeltest::rmsDb (run.run (tone, tone).left, 24000);
        };
        const double expected = highPassDb (c.usedHz, c.toneHz) - highPassDb (10.0, c.toneHz);
        EXPECT_NEAR (returnDb (c.lowcutHz) - returnDb (10.0f), expected, 0.5)
            << "low-cut " << c.lowcutHz << " Hz, tone " << c.toneHz << " Hz";
    }
}

// T30 from the energy decay curve of the 1 kHz octave, where the open damping
// filter costs nothing, matches the decay setting.
TEST (ZelVerb, DecayTimeFollowsTheDecaySetting)
{
    struct Case { double rate; float decaySeconds, size; double expected; };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.3f, 0.5 }, { 48000.0, 2.4f, 0.6f, 2.4 }, { 48000.0, 6.0f, 1.0f, 6.0 },
        { 96000.0, 2.4f, 0.0f, 2.4 }, { 48000.0, nan, 0.6f, 2.4 }, { 48000.0, 0.01f, 0.6f, 0.1 },
    };
    for (const auto& c : cases)
    {
        auto p = wetOnly();
        p.decaySeconds = c.decaySeconds;
        p.size = c.size;
        const auto ir = impulseResponse (p, c.rate, c.expected * 1.1 + 0.3);
        const double t60 = zeltest::reverbTimeT30 (zeltest::bandpass (ir.left, 1000.0, c.rate), c.rate);
        EXPECT_NEAR (t60, c.expected, c.expected * 0.1) << "decay " << c.decaySeconds << " s, size " << c.size;
    }
}

// Damping shortens the highs: with a 1 kHz loop cutoff the 4 kHz octave dies far
// sooner than the 500 Hz octave; with the cutoff wide open both decay alike.
TEST (ZelVerb, DampingShortensTheHighFrequencies)
{
    const double rate = 48000.0;
    struct Case { float dampingHz; double lowestRatio, highestRatio; };
    const Case cases[] = { { 1000.0f, 0.0, 0.5 }, { 20000.0f, 0.85, 1.1 } };
    for (const auto& c : cases)
    {
        auto p = wetOnly();
        p.dampingHz = c.dampingHz;
        const auto ir = impulseResponse (p, rate, 3.0);
        const double low = zeltest::reverbTimeT30 (zeltest::bandpass (ir.left, 500.0, rate), rate);
        const double high = zeltest::reverbTimeT30 (zeltest::bandpass (ir.left, 4000.0, rate), rate);
        ASSERT_GT (low, 1.0);
        EXPECT_GE (high / low, c.lowestRatio) << "damping " << c.dampingHz;
        EXPECT_LE (high / low, c.highestRatio) << "damping " << c.dampingHz;
    }
}

// --- Stereo -------------------------------------------------------------------

TEST (ZelVerb, WidthScalesTheSideSignal)
{
    const std::size_t length = 48000;
    const auto inL = zeltest::gated (zeltest::whiteNoise (length, 0.5, 1), 0, 4800);
    const auto inR = zeltest::gated (zeltest::whiteNoise (length, 0.5, 2), 0, 4800);
    auto sideToMidDb = [&] (float width) {
        auto p = wetOnly();
        p.width = width;
        VerbRun run (p);
        const auto out = run.run (inL, inR);
        Signal mid (length), side (length);
        for (std::size_t n = 0; n < length; ++n)
        {
            mid[n] = 0.5f * (out.left[n] + out.right[n]);
            side[n] = 0.5f * (out.left[n] - out.right[n]);
        }
        return zeltest::rmsDb (side, 4800) - zeltest::rmsDb (mid, 4800);
    };

    const double asProduced = sideToMidDb (1.0f);
    EXPECT_GT (asProduced, -6.0) << "uncorrelated inputs should give a wide return";
    EXPECT_NEAR (sideToMidDb (2.0f) - asProduced, 6.02, 0.05);
    EXPECT_NEAR (sideToMidDb (0.5f) - asProduced, -6.02, 0.05);
    EXPECT_NEAR (sideToMidDb (5.0f) - asProduced, 6.02, 0.05) << "width is limited to 2";
    EXPECT_LT (sideToMidDb (0.0f), -120.0) << "width 0: both channels carry the same return";
}

// One channel hears exactly what the left channel of a stereo reverb fed the same
// signal on both sides hears.
TEST (ZelVerb, MonoMatchesTheLeftOfAStereoRun)
{
    const std::size_t length = 24000;
    const auto in = zeltest::gated (zeltest::whiteNoise (length, 0.5, 5), 0, 2400);
    auto p = wetOnly();
    p.mix = 0.5f;
    p.duck = 0.5f;
    VerbRun stereo (p);
    const auto both = stereo.run (in, in);

    zel::ZelVerb mono;
    mono.prepare (48000.0, 512);
    mono.setParameters (p);
    auto out = in;
    float* channels[] = { out.data() };
    mono.process (channels, 1, static_cast<int> (length));
    EXPECT_EQ (out, both.left);
}

// --- Ducking, fades -----------------------------------------------------------

TEST (ZelVerb, DuckingLowersTheReturnWhileInputIsLoud)
{
    const std::size_t length = 48000;
    const auto tone = zeltest::sine (1000.0, 48000.0, length, 1.0);
    auto returnWith = [&] (float duck) {
        auto p = wetOnly();
        p.duck = duck;
        VerbRun run (p);
        return run.run (tone, tone).left;
    };
    const auto plain = returnWith (0.0f), ducked = returnWith (1.0f);
    const double reduction = zeltest::rmsDb (ducked, 24000) - zeltest::rmsDb (plain, 24000);
    EXPECT_LT (reduction, -20.5);
    EXPECT_GT (reduction, -22.5); // at most 1 / 13 with the envelope at full scale
}

// Off: new input stops, the return fades to the dry signal over 10 ms, the tail is
// then forgotten, and switching on again starts from silence.
TEST (ZelVerb, TurningOffFadesOver10msThenForgetsTheTail)
{
    const std::size_t length = 96000, offAt = 24000, burstEnd = 9600;
    auto p = wetOnly();
    p.decaySeconds = 5.0f;
    const auto in = zeltest::gated (zeltest::whiteNoise (length, 0.5, 8), 0, burstEnd);

    VerbRun reference (p);
    const auto kept = reference.run (in, in, 100).left;

    VerbRun run (p);
    Signal left = in, right = in;
    run.runInPlace (left, right, 100, 0, offAt);
    auto off = p;
    off.enabled = false;
    run.unit().setParameters (off);
    run.runInPlace (left, right, 100, offAt, 24000);

    for (std::size_t m : { 0u, 120u, 240u, 360u, 470u })
        EXPECT_NEAR (left[offAt + m], kept[offAt + m] * (1.0 - (m + 1) / 480.0), 1e-4) << "fade sample " << m;
    EXPECT_GT (zeltest::rms (kept, offAt + 500, offAt + 24000), 0.01) << "the tail would have gone on";
    EXPECT_EQ (zeltest::peak (left, offAt + 482, offAt + 24000), 0.0);

    run.unit().setParameters (p);
    const std::size_t onAt = offAt + 24000;
    std::fill (left.begin() + static_cast<long> (onAt), left.end(), 0.0f);
    std::fill (right.begin() + static_cast<long> (onAt), right.end(), 0.0f);
    run.runInPlace (left, right, 100, onAt);
    EXPECT_EQ (zeltest::peak (left, onAt), 0.0) << "no old tail after switching on again";
}

// --- Robustness ---------------------------------------------------------------

TEST (ZelVerb, BadSamplesNeverEnterTheTail)
{
    auto p = wetOnly();
    p.decaySeconds = 30.0f;
    p.mix = 0.7f;
    const auto in = zeltest::withBadSamples (zeltest::whiteNoise (96000, 0.5, 13), 1009);
    VerbRun run (p);
    const auto out = run.run (in, in);
    for (const auto* s : { &out.left, &out.right })
    {
        EXPECT_TRUE (zeltest::allFinite (*s));
        EXPECT_LE (zeltest::peak (*s), 32.0);
    }
}

// The control-rate updates run every 32 samples across block boundaries, so any
// block size gives the same output, also through a parameter change.
TEST (ZelVerb, SafeBeforePrepareAndWithNullPointers)
{
    zel::ZelVerb unprepared;
    unprepared.setParameters (wetOnly());
    unprepared.reset();
    Signal l = { 0.5f, nan, 40.0f, -0.25f }, r = l;
    float* channels[] = { l.data(), r.data() };
    unprepared.process (channels, 2, 4);
    EXPECT_EQ (l, (Signal { 0.5f, 0.0f, 32.0f, -0.25f })) << "passes the sanitised input";

    zel::ZelVerb verb;
    verb.prepare (std::numeric_limits<double>::infinity(), 0);
    verb.setParameters (wetOnly());
    verb.process (nullptr, 2, 64);
    verb.process (channels, 0, 64);
    verb.process (channels, 2, 0);
    auto in = zeltest::impulse (48000, 100);
    float* onlyRight[] = { nullptr, in.data() };
    verb.process (onlyRight, 2, 48000); // a null left channel is silence and stays unwritten
    EXPECT_TRUE (zeltest::allFinite (in));
    EXPECT_GT (zeltest::rms (in, 1000), 1e-3) << "the right channel still rings";
}

} // namespace

namespace zeltest
{
template <>
struct UnitContract<zel::ZelVerb> : UnitContractDefaults
{
    using Parameters = zel::VerbParameters;

    // Every setting changing at once, across block edges.
    static constexpr double blockTolerance = 1e-6;
    static Channels renderInBlocks (std::size_t, std::size_t block)
    {
        const std::size_t changeAt = 18944, length = 48000; // 18944 = 37 x 512
        zel::VerbParameters p { true, 0.3f, 1.5f, 12.0f, 5000.0f, 200.0f, 1.3f, 0.4f, 0.5f };
        zel::VerbParameters q { true, 0.9f, 4.0f, 40.0f, 2500.0f, 80.0f, 0.6f, 0.1f, 0.8f };
        auto out = renderWithChange<zel::ZelVerb> (p, q, whiteNoise (length, 0.5, 31), whiteNoise (length, 0.5, 32),
                                                   std::min (block, length), changeAt);
        return { out.left, out.right };
    }

    // Whole sets: non-finite -> fallbacks, beyond -> upper limits, below -> lower limits.
    struct Sets
    {
        Parameters nonFinite, fallbacks, beyond, upper, below, lower;
    };
    static Sets sets()
    {
        zel::VerbParameters nonFinite;
        nonFinite.enabled = true;
        nonFinite.size = nan;
        nonFinite.decaySeconds = inf;
        nonFinite.predelayMs = -inf;
        nonFinite.dampingHz = nan;
        nonFinite.lowcutHz = inf;
        nonFinite.width = nan;
        nonFinite.duck = nan;
        nonFinite.mix = inf;
        zel::VerbParameters fallbacks;  // every value at the structure's default
        fallbacks.enabled = true;

        zel::VerbParameters beyond { true, 4.0f, 100.0f, 900.0f, 1.0e7f, 1.0e7f, 9.0f, 3.0f, 2.0f };
        zel::VerbParameters upper { true, 1.0f, 30.0f, 500.0f, 0.45f * 48000.0f, 0.4f * 48000.0f, 2.0f, 1.0f, 1.0f };
        zel::VerbParameters below { true, -1.0f, 0.0f, -9.0f, 5.0f, 1.0f, -1.0f, -1.0f, -3.0f };
        zel::VerbParameters lower { true, 0.0f, 0.1f, 0.0f, 100.0f, 10.0f, 0.0f, 0.0f, 0.0f };

        return { nonFinite, fallbacks, beyond, upper, below, lower };
    }

    static Parameters badBase() { return {}; }

    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "non-finite", [] (auto& p) { p = sets().nonFinite; }, [] (auto& p) { p = sets().fallbacks; } },
            { "beyond", [] (auto& p) { p = sets().beyond; }, [] (auto& p) { p = sets().upper; } },
            { "below", [] (auto& p) { p = sets().below; }, [] (auto& p) { p = sets().lower; } },
        };
    }

    static Channels renderWith (const Parameters& p)
    {
        const std::size_t length = 24000;
        VerbRun run (p);
        auto out = run.run (gated (whiteNoise (length, 0.5, 11), 0, 4800), gated (whiteNoise (length, 0.5, 12), 0, 4800));
        return { out.left, out.right };
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P (Verb, UnitContractTest, zel::ZelVerb);
} // namespace zeltest
