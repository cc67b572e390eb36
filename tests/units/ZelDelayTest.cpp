#include "ZelEffects/ZelDelay.h"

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

// Return only (mix 1, no dry), no feedback, filters wide open, no ducking: the
// output is the line read itself, so times can be measured on it directly.
zel::DelayParameters cleanEcho (float timeMs)
{
    zel::DelayParameters p;
    p.enabled = true;
    p.timeMs = timeMs;
    p.feedback = 0.0f;
    p.mix = 1.0f;
    p.mode = 0;
    p.lowcutHz = 10.0f;
    p.highcutHz = 1.0e6f; // clamped to 0.45 x rate
    p.duck = 0.0f;
    return p;
}

using zeltest::Stereo;
using DelayRun = zeltest::StereoRun<zel::ZelDelay>;

double echoSamples (const zel::DelayParameters& p, double rate, std::size_t expectedMax)
{
    // The impulse comes after a lead-in: the first sample after a clear has no older
    // neighbour to interpolate with, so a fractional time would read it as a sliver.
    const std::size_t at = 100;
    DelayRun run (p, rate);
    const auto length = expectedMax + 2000;
    auto out = run.run (zeltest::impulse (length, at), zeltest::impulse (length, at));
    return zeltest::echoCentroid (out.left, at + 1, length) - static_cast<double> (at);
}

// --- Time ---------------------------------------------------------------------

TEST (ZelDelay, RepeatsAtFreeAndSyncedTimes)
{
    struct Case
    {
        const char* name;
        bool sync;
        float timeMs, tempoBpm;
        int division;
        double rate, expectedSamples;
    };
    const Case cases[] = {
        { "375 ms", false, 375.0f, 120.0f, 3, 48000.0, 18000.0 },
        { "10.5 ms at 44.1 kHz", false, 10.5f, 120.0f, 3, 44100.0, 463.05 },
        { "375 ms at 96 kHz", false, 375.0f, 120.0f, 3, 96000.0, 36000.0 },
        { "1 ms", false, 1.0f, 120.0f, 3, 48000.0, 48.0 },
        { "0.5 ms is raised to 1 ms", false, 0.5f, 120.0f, 3, 48000.0, 48.0 },
        { "8 s", false, 8000.0f, 120.0f, 3, 48000.0, 384000.0 },
        { "9 s is limited to 8 s", false, 9000.0f, 120.0f, 3, 48000.0, 384000.0 },
        { "1 ms at 8 kHz (8 samples)", false, 1.0f, 120.0f, 3, 8000.0, 8.0 },
        { "1/8 dotted at 120 bpm", true, 1.0f, 120.0f, 2, 48000.0, 18000.0 },
        { "1/4 at 90 bpm", true, 1.0f, 90.0f, 3, 48000.0, 32000.0 },
        { "1/16 at 400 bpm", true, 1.0f, 400.0f, 0, 48000.0, 1800.0 },
        { "1/2 at 133 bpm", true, 1.0f, 133.0f, 5, 44100.0, 39789.47 },
        { "1 bar at 20 bpm (12 s)", true, 1.0f, 20.0f, 6, 48000.0, 576000.0 },
        { "non-finite time -> 375 ms", false, nan, 120.0f, 3, 48000.0, 18000.0 },
        { "non-finite tempo -> 120 bpm", true, 1.0f, nan, 3, 48000.0, 24000.0 },
        { "tempo above 400 -> 400", true, 1.0f, 1000.0f, 3, 48000.0, 7200.0 },
        { "division above 6 -> 1 bar", true, 1.0f, 120.0f, 99, 48000.0, 96000.0 },
        { "negative division -> 1/16", true, 1.0f, 120.0f, -3, 48000.0, 6000.0 },
    };
    for (const auto& c : cases)
    {
        auto p = cleanEcho (c.timeMs);
        p.sync = c.sync;
        p.tempoBpm = c.tempoBpm;
        p.division = c.division;
        EXPECT_NEAR (echoSamples (p, c.rate, static_cast<std::size_t> (c.expectedSamples)), c.expectedSamples, 0.15)
            << c.name;
    }
}

// A time change must not sweep the read position (pitch bend) or jump (click):
// the output blends from the old to the new time over 40 ms, and a change that
// arrives meanwhile waits for the running crossfade.
TEST (ZelDelay, TimeChangeCrossfadesOver40msWithoutClick)
{
    const double rate = 48000.0;
    const std::size_t length = 96000, block = 480, changeAt = 48000, secondChangeAt = changeAt + block;
    const auto tone = zeltest::sine (410.0, rate, length, 0.5); // the three times differ in phase

    auto reference = [&] (float ms) {
        DelayRun run (cleanEcho (ms), rate);
        return run.run (tone, tone, block).left;
    };
    const auto at375 = reference (375.0f);
    const auto at500 = reference (500.0f);
    const auto at250 = reference (250.0f);

    DelayRun run (cleanEcho (375.0f), rate);
    Signal left = tone, right = tone;
    run.runInPlace (left, right, block, 0, changeAt);
    run.unit().setParameters (cleanEcho (500.0f));
    run.runInPlace (left, right, block, changeAt, block);
    run.unit().setParameters (cleanEcho (250.0f)); // during the first crossfade: waits
    run.runInPlace (left, right, block, secondChangeAt);

    const std::size_t fadeLength = 1920; // 40 ms
    auto blendError = [&] (const Signal& from, const Signal& to, std::size_t fadeStart, std::size_t m) {
        const double t = static_cast<double> (m) / fadeLength;
        const auto n = fadeStart + m;
        return std::abs (left[n] - (from[n] + (to[n] - from[n]) * t));
    };

    // Before the change: the old time. Halfway: the equal blend. After 40 ms: the new time.
    for (std::size_t n = changeAt - 500; n < changeAt; ++n)
        ASSERT_NEAR (left[n], at375[n], 1e-5) << n;
    EXPECT_LT (blendError (at375, at500, changeAt, 960), 0.02);
    EXPECT_GT (std::abs (at375[changeAt + 960] - at500[changeAt + 960]), 0.2) << "the blend point must be telling";
    // The second change starts when the first crossfade ends and again takes 40 ms.
    const std::size_t secondFade = changeAt + fadeLength;
    for (std::size_t m : { 0u, 480u, 960u, 1440u })
        EXPECT_LT (blendError (at500, at250, secondFade, m), 0.02) << "second crossfade, sample " << m;
    for (std::size_t n = secondFade + fadeLength + 4000; n < length; ++n)
        ASSERT_NEAR (left[n], at250[n], 1e-3) << n;

    // No click: the largest step stays that of the tone itself.
    double toneStep = 0.0, outStep = 0.0;
    for (std::size_t n = changeAt - 1000; n < secondFade + fadeLength + 1000; ++n)
    {
        toneStep = std::max (toneStep, static_cast<double> (std::abs (at375[n] - at375[n - 1])));
        outStep = std::max (outStep, static_cast<double> (std::abs (left[n] - left[n - 1])));
    }
    EXPECT_LT (outStep, toneStep * 1.05);
}

// --- Repeats ------------------------------------------------------------------

// Each repeat is lower than the last by the feedback (measured on 1 kHz bursts,
// where the wide-open filters pass unchanged).
TEST (ZelDelay, EachRepeatIsLowerByTheFeedback)
{
    const double rate = 48000.0;
    const std::size_t period = 4800, burst = 960;
    struct Case { float feedback, expected; };
    const Case cases[] = { { 0.2f, 0.2f }, { 0.5f, 0.5f }, { 0.95f, 0.95f }, { 3.0f, 0.95f }, { -1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        auto p = cleanEcho (100.0f);
        p.feedback = c.feedback;
        const auto in = zeltest::gated (zeltest::sine (1000.0, rate, 7 * period, 0.5), 0, burst);
        DelayRun run (p, rate);
        const auto out = run.run (in, in).left;
        for (std::size_t k = 1; k < 5; ++k)
        {
            const double level = zeltest::rms (out, k * period + 100, k * period + burst);
            const double next = zeltest::rms (out, (k + 1) * period + 100, (k + 1) * period + burst);
            if (c.expected == 0.0f)
            {
                EXPECT_LT (next, level * 1e-3) << "no feedback: only one repeat";
                break;
            }
            EXPECT_NEAR (zeltest::toDb (next / level), zeltest::toDb (c.expected), 0.1)
                << "feedback " << c.feedback << ", repeat " << k;
        }
    }
}

// A vocal is centred (left = right); ping-pong must still alternate the repeats
// between the channels, starting on the left, each lower by the feedback. One
// channel hears every repeat.
TEST (ZelDelay, PingPongAlternatesForACentredVoice)
{
    const std::size_t period = 4800, length = 7 * period, at = 100, burst = 480;
    auto p = cleanEcho (100.0f);
    p.feedback = 0.5f;
    const auto in = zeltest::gated (zeltest::sine (1000.0, 48000.0, length, 0.5), at, at + burst);
    auto energyAt = [&] (const Signal& s, std::size_t k) {
        return zeltest::rms (s, at + k * period + 50, at + k * period + burst);
    };

    struct Case { const char* name; int mode; bool alternates; };
    const Case cases[] = { { "Ping Pong", 1, true }, { "Stereo", 0, false } };
    for (const auto& c : cases)
    {
        p.mode = c.mode;
        DelayRun run (p);
        const auto out = run.run (in, in);
        const double first = energyAt (out.left, 1);
        for (std::size_t k = 1; k <= 5; ++k)
        {
            const double l = energyAt (out.left, k), r = energyAt (out.right, k);
            const double repeatLevel = std::pow (0.5, static_cast<double> (k - 1));
            if (! c.alternates)
            {
                EXPECT_NEAR (zeltest::toDb (l / r), 0.0, 0.01) << c.name << " repeat " << k;
                EXPECT_NEAR (l / first, repeatLevel, repeatLevel * 0.02) << c.name << " repeat " << k;
                continue;
            }
            const bool onLeft = (k % 2) == 1;
            const double heard = onLeft ? l : r, silent = onLeft ? r : l;
            EXPECT_LT (silent, heard * 1e-3) << c.name << " repeat " << k << " leaks into the other channel";
            EXPECT_NEAR (heard / first, repeatLevel, repeatLevel * 0.02) << c.name << " repeat " << k;
        }
    }

    // Mono: only the left line is heard, so ping-pong sounds like stereo.
    p.mode = 1;
    zel::ZelDelay mono;
    mono.prepare (48000.0, 512);
    mono.setParameters (p);
    auto monoOut = in;
    float* channels[] = { monoOut.data() };
    mono.process (channels, 1, static_cast<int> (length));
    for (std::size_t k = 1; k <= 5; ++k)
        EXPECT_NEAR (energyAt (monoOut, k) / energyAt (monoOut, 1), std::pow (0.5, static_cast<double> (k - 1)), 0.01)
            << "mono repeat " << k;
}

// The return is high-passed at the low-cut and then low-passed at the high-cut, each
// a one-pole with k = 1 - e^(-2 pi f / rate): the first repeat of an impulse has
// exactly that pair's response (clamped cutoffs included).
TEST (ZelDelay, ReturnIsLowCutThenHighCut)
{
    struct Case { double rate; float lowcutHz, highcutHz; double lowUsed, highUsed; };
    const Case cases[] = {
        { 48000.0, 180.0f, 6500.0f, 180.0, 6500.0 },
        { 44100.0, 1000.0f, 2000.0f, 1000.0, 2000.0 },
        { 96000.0, 40.0f, 18000.0f, 40.0, 18000.0 },
        { 48000.0, 1.0e6f, 1.0e6f, 0.4 * 48000.0, 0.45 * 48000.0 },
        { 48000.0, nan, -5.0f, 180.0, 20.0 },
    };
    auto onePole = [] (double hz, double rate, double w) {
        const double k = 1.0 - std::exp (-2.0 * zeltest::pi * hz / rate);
        const double re = 1.0 - (1.0 - k) * std::cos (w), im = (1.0 - k) * std::sin (w); // 1 - (1 - k) e^-jw
        const double d = re * re + im * im;
        return std::pair<double, double> { k * re / d, -k * im / d };                    // k / (...)
    };
    for (const auto& c : cases)
    {
        auto p = cleanEcho (50.0f);
        p.lowcutHz = c.lowcutHz;
        p.highcutHz = c.highcutHz;
        const std::size_t at = 100, echo = static_cast<std::size_t> (0.05 * c.rate);
        const std::size_t length = at + echo + static_cast<std::size_t> (0.2 * c.rate);
        DelayRun run (p, c.rate);
        const auto out = run.run (zeltest::impulse (length, at), zeltest::impulse (length, at)).left;
        const Signal repeat (out.begin() + static_cast<long> (at + echo), out.end());
        for (double hz : { 30.0, 180.0, 1000.0, 2000.0, 6500.0, 15000.0 })
        {
            const double w = 2.0 * zeltest::pi * hz / c.rate;
            const auto [lowRe, lowIm] = onePole (c.lowUsed, c.rate, w);
            const auto [highRe, highIm] = onePole (c.highUsed, c.rate, w);
            const double hpRe = 1.0 - lowRe, hpIm = -lowIm;
            const double expected = 20.0 * std::log10 (std::hypot (hpRe, hpIm) * std::hypot (highRe, highIm));
            EXPECT_NEAR (zeltest::responseDb (repeat, hz, c.rate), expected, 0.05)
                << c.rate << " Hz, low-cut " << c.lowcutHz << ", high-cut " << c.highcutHz << ", at " << hz << " Hz";
        }
    }
}

// Tape: the wow moves each repeat by up to 0.3 ms (14.4 samples at 48 kHz) and no further.
TEST (ZelDelay, TapeWowStaysWithinItsBound)
{
    const double rate = 48000.0;
    const std::size_t spacing = 2400, delaySamples = 960, count = 40, at = 100; // 2 s, 1.4 wow cycles
    Signal in (spacing * count + 2000, 0.0f);
    for (std::size_t k = 0; k < count; ++k)
        in[at + k * spacing] = 1.0f;

    for (int mode : { 0, 2 })
    {
        auto p = cleanEcho (20.0f);
        p.mode = mode;
        DelayRun run (p, rate);
        const auto out = run.run (in, in).left;
        double lowest = 1e9, highest = -1e9;
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::size_t expected = at + k * spacing + delaySamples;
            const double offset = zeltest::echoCentroid (out, expected - 30, expected + 31) - static_cast<double> (expected);
            lowest = std::min (lowest, offset);
            highest = std::max (highest, offset);
        }
        const double bound = 0.0003 * rate;
        if (mode == 2)
        {
            EXPECT_LE (highest, bound + 0.2);
            EXPECT_GE (lowest, -bound - 0.2);
            EXPECT_GT (highest - lowest, 1.8 * bound * 0.9) << "the wow should swing nearly its full range";
        }
        else
        {
            EXPECT_LT (highest - lowest, 0.05) << "no wow outside tape mode";
        }
    }
}

// Tape saturation keeps a hot feedback loop bounded below the sanitiser's limit.
TEST (ZelDelay, TapeFeedbackSaturates)
{
    auto p = cleanEcho (10.0f);
    p.feedback = 0.95f;
    const std::size_t length = 48000;
    const auto loud = zeltest::sine (300.0, 48000.0, length, 8.0);
    double peaks[3] {};
    for (int mode : { 0, 2 })
    {
        p.mode = mode;
        DelayRun run (p);
        const auto out = run.run (loud, loud).left;
        EXPECT_TRUE (zeltest::allFinite (out));
        peaks[mode] = zeltest::peak (out, length / 2);
    }
    EXPECT_LT (peaks[2], peaks[0] * 0.5) << "tanh in the loop should hold the build-up well below the clean loop";
}

// --- Ducking, fades -----------------------------------------------------------

// While the voice is loud the return drops by about 22 dB at full ducking; when the
// voice stops it recovers with a 150 ms release.
TEST (ZelDelay, DuckingLowersRepeatsWhileInputIsLoud)
{
    const double rate = 48000.0;
    const std::size_t toneEnd = 48000, length = 96000;
    const auto in = zeltest::gated (zeltest::sine (1000.0, rate, length, 1.0), 0, toneEnd);

    auto returnWith = [&] (float duck) {
        auto p = cleanEcho (500.0f);
        p.duck = duck;
        DelayRun run (p, rate);
        return run.run (in, in).left;
    };
    const auto undamped = returnWith (0.0f);
    const auto ducked = returnWith (1.0f);

    const double during = zeltest::toDb (zeltest::rms (ducked, 36000, 48000) / zeltest::rms (undamped, 36000, 48000));
    EXPECT_LT (during, -20.5);
    EXPECT_GT (during, -22.5); // 1 / (1 + 12 x envelope), envelope at most 1

    // Envelope during the tone from the measured gain, then its expected release.
    const double envelope = (1.0 / zeltest::fromDb (during) - 1.0) / 12.0;
    for (double afterMs : { 50.0, 150.0, 300.0, 450.0 })
    {
        const auto n = static_cast<std::size_t> (toneEnd + afterMs * 48.0);
        const double measured = zeltest::toDb (zeltest::rms (ducked, n - 48, n + 48) / zeltest::rms (undamped, n - 48, n + 48));
        const double expected = zeltest::toDb (1.0 / (1.0 + 12.0 * envelope * std::exp (-afterMs / 150.0)));
        EXPECT_NEAR (measured, expected, 0.75) << afterMs << " ms after the voice stopped";
    }
}

// Off: the return fades linearly over 10 ms, the stored repeats are then gone, and
// switching on again starts from silence.
TEST (ZelDelay, TurningOffFadesOver10msThenForgetsTheRepeats)
{
    const std::size_t period = 4800, length = 12 * period;
    auto p = cleanEcho (100.0f);
    p.feedback = 0.9f;
    const auto in = zeltest::gated (zeltest::sine (1000.0, 48000.0, length, 0.5), 0, 960);

    DelayRun reference (p);
    const auto kept = reference.run (in, in, 100).left;

    DelayRun run (p);
    Signal left = in, right = in;
    const std::size_t offAt = 3 * period + 200; // inside the third repeat, input silent
    run.runInPlace (left, right, 100, 0, offAt);
    auto off = p;
    off.enabled = false;
    run.unit().setParameters (off);
    run.runInPlace (left, right, 100, offAt, 3 * period);

    for (std::size_t m : { 0u, 120u, 240u, 360u, 470u })
        EXPECT_NEAR (left[offAt + m], kept[offAt + m] * (1.0 - (m + 1) / 480.0), 1e-4) << "fade sample " << m;
    EXPECT_GT (zeltest::peak (kept, offAt + 500, offAt + 3 * period), 0.1) << "the repeats would have gone on";
    EXPECT_EQ (zeltest::peak (left, offAt + 482, offAt + 3 * period), 0.0);

    // Back on with silence: nothing of the old repeats returns; new input echoes again.
    run.unit().setParameters (p);
    const std::size_t onAt = offAt + 3 * period;
    std::fill (left.begin() + static_cast<long> (onAt), left.end(), 0.0f);
    std::fill (right.begin() + static_cast<long> (onAt), right.end(), 0.0f);
    left[onAt + 3 * period] = right[onAt + 3 * period] = 1.0f;
    run.runInPlace (left, right, 100, onAt, length - onAt);
    EXPECT_EQ (zeltest::peak (left, onAt, onAt + 3 * period), 0.0);
    EXPECT_GT (zeltest::peak (left, onAt + 4 * period - 5, onAt + 4 * period + 5), 0.5);
}

// --- Robustness ---------------------------------------------------------------

TEST (ZelDelay, BadSamplesNeverReachTheRepeats)
{
    auto p = cleanEcho (5.0f);
    p.feedback = 0.95f;
    p.mode = 1;
    p.mix = 0.5f;
    const auto in = zeltest::withBadSamples (zeltest::whiteNoise (48000, 0.5, 9), 997);
    DelayRun run (p);
    const auto out = run.run (in, in);
    for (const auto* s : { &out.left, &out.right })
    {
        EXPECT_TRUE (zeltest::allFinite (*s));
        EXPECT_LE (zeltest::peak (*s), 32.0);
    }
}

TEST (ZelDelay, SafeBeforePrepareAndWithNullPointers)
{
    zel::ZelDelay unprepared;
    auto p = cleanEcho (10.0f);
    unprepared.setParameters (p);
    unprepared.reset();
    Signal l = { 0.5f, nan, 40.0f, -0.25f }, r = l;
    float* channels[] = { l.data(), r.data() };
    unprepared.process (channels, 2, 4);
    EXPECT_EQ (l, (Signal { 0.5f, 0.0f, 32.0f, -0.25f })) << "passes the sanitised input";

    zel::ZelDelay delay;
    delay.prepare (std::numeric_limits<double>::quiet_NaN(), 0);
    delay.setParameters (p);
    delay.process (nullptr, 2, 64);
    delay.process (channels, 0, 64);
    delay.process (channels, 2, 0);
    auto in = zeltest::impulse (1000, 100);
    float* onlyRight[] = { nullptr, in.data() };
    delay.process (onlyRight, 2, 1000); // a null left channel is silence and stays unwritten
    EXPECT_NEAR (zeltest::echoCentroid (in, 101, 1000), 580.0, 0.15) << "non-finite rate runs at 48 kHz";
}

} // namespace

namespace zeltest
{
template <>
struct UnitContract<zel::ZelDelay> : UnitContractDefaults
{
    using Parameters = zel::DelayParameters;

    // Ping-pong to tape with a time change, across block edges.
    static constexpr double blockTolerance = 1e-6;
    static Channels renderInBlocks (std::size_t, std::size_t block)
    {
        const std::size_t changeAt = 18944, length = 60000; // 18944 = 37 x 512
        auto p = cleanEcho (12.3f);
        p.feedback = 0.7f;
        p.mode = 1;
        p.duck = 0.5f;
        p.mix = 0.6f;
        p.lowcutHz = 200.0f;
        p.highcutHz = 5000.0f;
        auto q = p;
        q.mode = 2;
        q.timeMs = 30.0f;
        q.feedback = 0.4f;
        auto out = renderWithChange<zel::ZelDelay> (p, q, whiteNoise (length, 0.5, 21), whiteNoise (length, 0.5, 22),
                                                    std::min (block, length), changeAt);
        return { out.left, out.right };
    }

    // Whole sets: non-finite -> fallbacks, beyond -> upper limits, below -> lower limits.
    struct Sets
    {
        Parameters nonFinite, fallbacks, beyond, limits, below, lower;
    };
    static Sets sets()
    {
        zel::DelayParameters nonFinite;
        nonFinite.enabled = true;
        nonFinite.timeMs = nan;
        nonFinite.feedback = inf;
        nonFinite.mix = -inf;
        nonFinite.lowcutHz = nan;
        nonFinite.highcutHz = inf;
        nonFinite.duck = nan;
        nonFinite.tempoBpm = nan;
        zel::DelayParameters fallbacks;  // every value at the structure's default
        fallbacks.enabled = true;

        zel::DelayParameters beyond = fallbacks;
        beyond.timeMs = 1.0e6f;
        beyond.feedback = 7.0f;
        beyond.mix = 3.0f;
        beyond.mode = 9;
        beyond.lowcutHz = 1.0e9f;
        beyond.highcutHz = 1.0e9f;
        beyond.duck = 4.0f;
        zel::DelayParameters limits = beyond;
        limits.timeMs = 8000.0f;
        limits.feedback = 0.95f;
        limits.mix = 1.0f;
        limits.mode = 2;
        limits.lowcutHz = 0.4f * 48000.0f;
        limits.highcutHz = 0.45f * 48000.0f;
        limits.duck = 1.0f;

        zel::DelayParameters below = fallbacks;
        below.timeMs = -50.0f;
        below.mode = -4;
        below.lowcutHz = -1.0f;
        below.highcutHz = 0.0f;
        below.mix = -2.0f;
        zel::DelayParameters lower = below;
        lower.timeMs = 1.0f;
        lower.mode = 0;
        lower.lowcutHz = 10.0f;
        lower.highcutHz = 20.0f;
        lower.mix = 0.0f;

        return { nonFinite, fallbacks, beyond, limits, below, lower };
    }

    static Parameters badBase() { return {}; }

    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "non-finite", [] (auto& p) { p = sets().nonFinite; }, [] (auto& p) { p = sets().fallbacks; } },
            { "beyond", [] (auto& p) { p = sets().beyond; }, [] (auto& p) { p = sets().limits; } },
            { "below", [] (auto& p) { p = sets().below; }, [] (auto& p) { p = sets().lower; } },
        };
    }

    static Channels renderWith (const Parameters& p)
    {
        const std::size_t length = 40000;
        DelayRun run (p);
        auto out = run.run (whiteNoise (length, 0.5, 3), whiteNoise (length, 0.5, 4));
        return { out.left, out.right };
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P (Delay, UnitContractTest, zel::ZelDelay);
} // namespace zeltest
