/*
 * Tests the seven-band equaliser by measuring impulse responses of single bands and of all seven
 * together, and comparing them with the static magnitudeAt formula. It also pins down how the unit
 * clamps bad frequencies, gains, Q values, types and rates, and how its coefficients glide after a
 * reset. Further tests cover its 5 ms enable/disable fade, its clearing of filters once faded out,
 * its treatment of non-finite samples and its channel limits. The helpers build parameter sets
 * with one band in slot 3, run signals through in blocks, and settle a unit before it is measured.
 * The UnitContract specialisation at the end hands the same unit to the shared contract suite.
 */
#include "ZelEQ/ZelEQ.h"
#include "UnitContract.h"
#include "kit/TestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using zeltest::Signal;

namespace
{
// Default parameters with only the enabled flag set; every band field keeps the value EqParameters
// gives it.
zel::EqParameters flat (bool enabled = true)
{
    zel::EqParameters p;
    p.enabled = enabled;
    return p;
}

// Puts the one configured band in slot 3, so code that reads p.band[3] back, such as the trace
// label in the first test, finds it there; the other six bands keep their defaults.
zel::EqParameters oneBand (int type, float frequencyHz, float gainDb, float q)
{
    zel::EqParameters p = flat();
    p.band[3] = { frequencyHz, gainDb, q, type };
    return p;
}

// Feeds every channel through eq.process in chunks of at most block samples, offsetting each
// pointer to the chunk's start; with 1000 samples and the default 512 the calls carry 512 and then
// 488. Every channel must be at least as long as channels[0], which sets the count.
void process (zel::ZelEQ& eq, std::vector<Signal>& channels, std::size_t block = 512)
{
    const std::size_t n = channels[0].size();
    for (std::size_t start = 0; start < n; start += block)
    {
        std::vector<float*> io;
        for (auto& c : channels)
            io.push_back (c.data() + start);
        eq.process (io.data(), (int) io.size(), (int) std::min (block, n - start));
    }
}

// Runs a copy of in as the only channel and returns the processed copy, so the caller's signal is
// unchanged while the unit keeps its state.
Signal processMono (zel::ZelEQ& eq, const Signal& in)
{
    std::vector<Signal> io { in };
    process (eq, io);
    return io[0];
}

// A unit whose glide and fade-in have settled on `p`.
void settle (zel::ZelEQ& eq, const zel::EqParameters& p, double rate)
{
    eq.prepare (rate, 512);
    eq.setParameters (p);
    // Resetting after the parameters are set starts the glide from flat toward p, which the glide
    // tests below rely on.
    eq.reset();
    // With the 20 ms glide time constant, 0.6 s is 30 constants, e.g. 28800 samples at 48 kHz, so
    // later measurements see the target response rather than a point part way along the glide.
    processMono (eq, Signal ((std::size_t) (0.6 * rate), 0.0f));  // 30 glide time constants
}

// Converts the linear magnitude that magnitudeAt reports for p at hz into decibels.
double magnitudeDb (const zel::EqParameters& p, double rate, double hz)
{
    return zeltest::toDb (zel::ZelEQ::magnitudeAt (p, rate, hz));
}

// Frequencies rise by a factor of 1.5 from 31.25 Hz and stop below 0.47 x rate; at 44.1 and 48 kHz
// that gives 17 probes ending near 20525 Hz, and at 96 kHz it gives 18.
std::vector<double> probeFrequencies (double rate)
{
    std::vector<double> f;
    for (double hz = 31.25; hz < 0.47 * rate; hz *= 1.5)
        f.push_back (hz);
    return f;
}

// Indexed by band type 0 to 6, for trace and failure messages only.
const char* typeNames[] = { "bell", "low shelf", "high shelf", "high pass", "low pass", "notch", "off" };
} // namespace

TEST (ZelEQ, MeasuredResponseOfEveryBandTypeMatchesMagnitudeAt)
{
    struct Case { int type; float frequencyHz, gainDb, q; };
    // Eight single-band cases covering every type. The first seven, types 0 to 5, also fill the
    // seven-band configuration, so the off case (type 6) is tested only on its own.
    const Case cases[] = {
        { 0, 1000.0f, 9.0f, 1.4f }, { 0, 120.0f, -12.0f, 4.0f }, { 1, 200.0f, 6.0f, 0.7f },
        { 2, 6000.0f, -8.0f, 0.9f }, { 3, 100.0f, 12.0f, 0.7071f }, { 4, 8000.0f, -5.0f, 2.0f },
        { 5, 3000.0f, 0.0f, 2.0f }, { 6, 1000.0f, 12.0f, 1.0f },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<zel::EqParameters> configurations;
        for (const auto& c : cases)
            configurations.push_back (oneBand (c.type, c.frequencyHz, c.gainDb, c.q));
        // All seven bands at once.
        zel::EqParameters all = flat();
        for (std::size_t b = 0; b < 7; ++b)
            all.band[b] = { cases[b].frequencyHz, cases[b].gainDb, cases[b].q, cases[b].type };
        configurations.push_back (all);

        for (const auto& p : configurations)
        {
            // The seven-band configuration is appended last, so comparing addresses with back()
            // tells it apart from the single-band ones.
            const bool single = &p != &configurations.back();
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (single ? typeNames[p.band[3].type] : "seven bands"));
            zel::ZelEQ eq;
            settle (eq, p, rate);
            const Signal ir = processMono (eq, zeltest::impulse (16384));
            for (double hz : probeFrequencies (rate))
            {
                const double expected = magnitudeDb (p, rate, hz);
                const double measured = zeltest::responseDb (ir, hz, rate);
                // Where the formula lies within 60 dB of unity, the measured response must match
                // it to 0.02 dB; deeper than that, the test only requires the measurement to sit
                // below -50 dB.
                if (expected > -60.0)
                {
                    EXPECT_NEAR (measured, expected, 0.02) << hz << " Hz";
                }
                else
                {
                    EXPECT_LT (measured, -50.0) << hz << " Hz";
                }
            }
        }
    }
}

TEST (ZelEQ, MagnitudeAtMeetsTheTextbookAnchors)
{
    const double rate = 48000.0;
    // Shortcut for the magnitude in dB of a one-band set at 48 kHz.
    auto db = [&] (int type, float hz, float gain, float q, double at) { return magnitudeDb (oneBand (type, hz, gain, q), rate, at); };

    EXPECT_NEAR (db (0, 1000, 9, 1.4f, 1000), 9.0, 1e-4);               // bell: its gain at the centre
    EXPECT_NEAR (db (0, 250, -15, 3, 250), -15.0, 1e-4);
    EXPECT_NEAR (db (1, 300, 7, 0.7f, 0), 7.0, 1e-4);                   // shelves: their gain at the far end
    EXPECT_NEAR (db (2, 5000, -10, 0.7f, rate / 2), -10.0, 1e-4);
    EXPECT_NEAR (db (1, 300, 7, 0.7f, rate / 2), 0.0, 0.01);
    // A pass filter's gain at its corner equals its Q: Q 2 gives 20 log10 2, about +6.02 dB, and Q
    // 0.5 gives about -6.02 dB.
    EXPECT_NEAR (db (3, 500, 0, 2, 500), 20.0 * std::log10 (2.0), 1e-3); // pass filters: q at the corner
    EXPECT_NEAR (db (4, 5000, 0, 0.5f, 5000), 20.0 * std::log10 (0.5), 1e-3);
    EXPECT_LT (db (3, 500, 0, 0.7071f, 0), -200.0);                     // and nothing at the far end
    EXPECT_LT (db (4, 500, 0, 0.7071f, rate / 2), -200.0);
    EXPECT_LT (db (5, 2000, 0, 1, 2000), -100.0);                       // notch: nothing at its centre
    EXPECT_NEAR (db (5, 2000, 0, 1, 50), 0.0, 0.01);

    // High pass, low pass and notch must ignore gainDb exactly: 0 and 18 dB give bit-identical
    // magnitudes.
    for (int type : { 3, 4, 5 })
        for (double at : { 100.0, 1000.0, 10000.0 })
            EXPECT_EQ (db (type, 1000, 0, 1, at), db (type, 1000, 18, 1, at)) << "gain ignored by " << typeNames[type];

    // A 0 dB bell or shelf, and an off band even at 12 dB gain, must give exactly 1.0, not merely
    // a value close to it.
    for (int type : { 0, 1, 2, 6 })
        for (double at : { 20.0, 1000.0, 23000.0 })
            EXPECT_EQ (zel::ZelEQ::magnitudeAt (oneBand (type, 1000, type == 6 ? 12.0f : 0.0f, 1), rate, at), 1.0f)
                << typeNames[type] << " must be an exact identity";

    // Disabled, the unit reports exactly 1 at every frequency, even 1 MHz, despite a 24 dB bell.
    zel::EqParameters off = oneBand (0, 1000, 24, 1);
    off.enabled = false;
    for (double at : { 0.0, 1000.0, 1.0e6 })
        EXPECT_EQ (zel::ZelEQ::magnitudeAt (off, rate, at), 1.0f);

    // Frequencies are limited to min(0.49 x rate, 20000): at 32 kHz, 15680 Hz.
    EXPECT_NEAR (magnitudeDb (oneBand (0, 20000, 6, 2), 32000.0, 15680.0), 6.0, 1e-4);
    // A 5 Hz centre is raised to 20 Hz, so the full 6 dB shows at 20 Hz.
    EXPECT_NEAR (magnitudeDb (oneBand (0, 5, 6, 2), 48000.0, 20.0), 6.0, 1e-4);

    const auto p = oneBand (2, 8000, 6, 1);
    // Probe frequencies are held between 0 and rate/2, and a NaN probe acts as 1000 Hz. A NaN rate
    // acts as 48000 and a zero or negative rate as 8000, with -5 Hz then taken as 0 Hz.
    EXPECT_EQ (zel::ZelEQ::magnitudeAt (p, rate, 30000.0), zel::ZelEQ::magnitudeAt (p, rate, 24000.0));
    EXPECT_EQ (zel::ZelEQ::magnitudeAt (p, rate, std::nan ("")), zel::ZelEQ::magnitudeAt (p, rate, 1000.0));
    EXPECT_EQ (zel::ZelEQ::magnitudeAt (p, std::nan (""), 5000.0), zel::ZelEQ::magnitudeAt (p, 48000.0, 5000.0));
    EXPECT_EQ (zel::ZelEQ::magnitudeAt (p, 0.0, 3000.0), zel::ZelEQ::magnitudeAt (p, 8000.0, 3000.0));
    EXPECT_EQ (zel::ZelEQ::magnitudeAt (p, -1.0, -5.0), zel::ZelEQ::magnitudeAt (p, 8000.0, 0.0));
}

TEST (ZelEQ, ZeroDecibelBandsAreTransparent)
{
    // Measured straight after reset with no settling: a 0 dB low shelf and high shelf, an off band
    // at 12 dB and default bands must return noise and a sweep bit for bit.
    zel::EqParameters p = flat();
    p.band[1].type = 1;
    p.band[4].type = 2;
    p.band[6].type = 6;
    p.band[6].gainDb = 12.0f;
    for (double rate : { 44100.0, 48000.0 })
    {
        zel::ZelEQ eq;
        eq.prepare (rate, 512);
        eq.setParameters (p);
        eq.reset();
        const Signal left = zeltest::whiteNoise (20000, 0.7, 1), right = zeltest::sweep (20, 20000, rate, 20000, 0.9);
        std::vector<Signal> io { left, right };
        process (eq, io);
        EXPECT_EQ (io[0], left);
        EXPECT_EQ (io[1], right);
    }
}

TEST (ZelEQ, CoefficientsGlideWithATwentyMillisecondTimeConstant)
{
    // With cleared state, an impulse's first output sample is the section's
    // current b0: read it at several moments after a reset. A +24 dB high
    // shelf has a large b0, so the fraction of the way covered is clear.
    const auto p = oneBand (2, 5000.0f, 24.0f, 0.7071f);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        zel::ZelEQ settled;
        settle (settled, p, rate);
        // The settled unit's first impulse output is the target b0; requiring it to exceed 2 keeps
        // the fraction computed below well conditioned.
        const double target = processMono (settled, zeltest::impulse (1))[0];
        ASSERT_GT (target, 2.0);

        struct Moment { double ms, expectedFraction; };
        // The expected fraction covered after t ms is 1 - exp(-t/20): about 0.221 at 5 ms, 0.632
        // at 20, 0.950 at 60 and 0.993 at 100.
        for (const Moment m : { Moment { 5.0, 1.0 - std::exp (-0.25) }, Moment { 20.0, 1.0 - std::exp (-1.0) },
                                Moment { 60.0, 1.0 - std::exp (-3.0) }, Moment { 100.0, 1.0 - std::exp (-5.0) } })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << m.ms << " ms");
            zel::ZelEQ eq;
            eq.prepare (rate, 512);
            eq.setParameters (p);
            eq.reset();
            // The output read is sample at, e.g. 960 for 20 ms at 48 kHz, so the glide has run
            // that long since the reset.
            const std::size_t at = (std::size_t) std::lround (m.ms * 0.001 * rate);
            const double b0 = processMono (eq, zeltest::impulse (at + 1, at))[at];
            // The flat b0 is taken as 1, so (b0 - 1)/(target - 1) is the share of the way covered.
            const double fraction = (b0 - 1.0) / (target - 1.0);
            // Steps come every 16 samples: allow one step of timing either way.
            const double oneStep = 16.0 / (0.02 * rate);
            EXPECT_NEAR (fraction, m.expectedFraction, (1.0 - m.expectedFraction) * oneStep + 1e-6);
            // From 60 ms on, at least 95% of the way must be covered whatever the timing
            // allowance.
            if (m.ms >= 60.0)
            {
                EXPECT_GE (fraction, 0.95);
            }
        }
    }
}

TEST (ZelEQ, ResponseGlidesFromFlatToTheTargetAfterReset)
{
    const auto p = oneBand (0, 1000.0f, 12.0f, 1.0f);
    zel::ZelEQ eq;
    eq.prepare (48000.0, 512);
    eq.setParameters (p);
    eq.reset();
    // 14400 samples are 300 ms at 48 kHz.
    const Signal in = zeltest::sine (1000.0, 48000.0, 14400, 0.5);
    const Signal out = processMono (eq, in);
    double previous = -1.0;
    for (std::size_t ms = 0; ms < 300; ms += 10)
    {
        // Each 96-sample window is 2 ms, two cycles of the 1 kHz tone, taken every 10 ms; the gain
        // may drop by at most 0.01 dB from one window to the next, so the glide must rise
        // steadily.
        const double gain = zeltest::toneGainDb (in, out, 1000.0, 48000.0, ms * 48, ms * 48 + 96);
        EXPECT_GE (gain, previous - 0.01) << ms << " ms";
        previous = gain;
    }
    // The first 2 ms must still be within 0.05 dB of flat, and the last 50 ms (samples 12000 to
    // 14400) within 0.01 dB of the full 12 dB.
    EXPECT_LT (zeltest::toneGainDb (in, out, 1000.0, 48000.0, 0, 96), 0.05);
    EXPECT_NEAR (zeltest::toneGainDb (in, out, 1000.0, 48000.0, 12000, 14400), 12.0, 0.01);
}

TEST (ZelEQ, SwitchingFadesLinearlyOverFiveMilliseconds)
{
    // A high pass at 20 kHz removes DC almost at once, so with a DC input the
    // output reads 1 - wet directly.
    const auto on = oneBand (3, 20000.0f, 0.0f, 0.7071f);
    auto off = on;
    off.enabled = false;
    zel::ZelEQ eq;
    settle (eq, on, 48000.0);
    // 960 samples is 20 ms at 48 kHz, four times the 240-sample fade.
    const Signal one = zeltest::dc (960, 1.0f);
    EXPECT_NEAR (processMono (eq, one).back(), 0.0, 1e-6);

    eq.setParameters (off);
    const Signal fadingOut = processMono (eq, one);
    // Disabling fades the wet path out linearly over 240 samples (5 ms at 48 kHz): sample k reads
    // (k + 1)/240, e.g. 61/240, about 0.254, at k = 60.
    for (std::size_t k : { 0, 60, 120, 180, 239 })
        EXPECT_NEAR (fadingOut[k], (double) (k + 1) / 240.0, 1e-3) << k;
    // From sample 241 on, the input must come back exactly, as 1.0f.
    for (std::size_t k = 241; k < one.size(); ++k)
        ASSERT_EQ (fadingOut[k], 1.0f) << k;

    eq.setParameters (on);
    const Signal fadingIn = processMono (eq, one);
    // Enabling fades back in: halfway, at sample 120, the output is near 0.5, and by sample 300
    // the high pass has removed the DC.
    EXPECT_NEAR (fadingIn[120], 0.5, 0.02);
    EXPECT_NEAR (fadingIn[300], 0.0, 1e-4);
}

TEST (ZelEQ, SwitchingOnAgainStartsFromClearedFiltersOnceFadedOut)
{
    // A +24 dB, Q 18 bell at 100 Hz rings for a long time after loud noise.
    // Switched off for longer than the fade, the unit clears its filters, so
    // switched on again it answers silence with exact silence; switched back
    // on mid-fade, the ringing is still there.
    struct Case { std::size_t offSamples; bool expectSilence; };
    // 480 samples is 10 ms, twice the fade; 120 samples is 2.5 ms, half of it.
    for (const Case c : { Case { 480, true }, Case { 120, false } })
    {
        SCOPED_TRACE (testing::Message() << "off for " << c.offSamples << " samples");
        const auto on = oneBand (0, 100.0f, 24.0f, 18.0f);
        auto off = on;
        off.enabled = false;
        zel::ZelEQ eq;
        settle (eq, on, 48000.0);
        // 100 ms of loud noise at 48 kHz excites the narrow bell's ringing.
        processMono (eq, zeltest::whiteNoise (4800, 0.5, 41));
        eq.setParameters (off);
        processMono (eq, zeltest::whiteNoise (c.offSamples, 0.5, 42));
        eq.setParameters (on);
        // Exact zero is required only where the filters were cleared; otherwise the leftover
        // ringing must exceed 1e-3.
        const Signal out = processMono (eq, Signal (480, 0.0f));
        if (c.expectSilence)
        {
            EXPECT_EQ (zeltest::peak (out), 0.0);
        }
        else
        {
            EXPECT_GT (zeltest::peak (out), 1.0e-3);
        }
    }
}

TEST (ZelEQ, NonFiniteSamplesBecomeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto p = oneBand (0, 1000.0f, 6.0f, 1.0f);

    // Running: the bad samples are filtered as 0 and the response carries on.
    zel::ZelEQ eq;
    settle (eq, p, 48000.0);
    Signal in = zeltest::sine (1000.0, 48000.0, 9600, 0.5);
    // Three neighbouring non-finite samples: NaN, plus and minus infinity.
    in[100] = nan;
    in[101] = inf;
    in[102] = -inf;
    const Signal out = processMono (eq, in);
    EXPECT_TRUE (zeltest::allFinite (out));
    // Measured over the second half, from sample 4800, the bell's 6 dB gain must be intact after
    // the bad samples.
    EXPECT_NEAR (zeltest::toneGainDb (in, out, 1000.0, 48000.0, 4800, 9600), 6.0, 0.01);

    // Idle (switched off and faded out): non-finite samples become 0, others pass untouched.
    auto off = p;
    off.enabled = false;
    eq.setParameters (off);
    // 480 silent samples, twice the 240-sample fade, leave the unit idle before the second pass.
    processMono (eq, Signal (480, 0.0f));
    const Signal idleOut = processMono (eq, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (idleOut[i], std::isfinite (in[i]) ? in[i] : 0.0f) << i;

    // Results beyond the float range are written as 0, never as infinity.
    zel::ZelEQ loud;
    // A +24 dB low shelf lifts DC by about 15.85 times, so 3.0e38 would become about 4.75e39,
    // beyond the float maximum near 3.4e38; such results must come out as 0.
    settle (loud, oneBand (1, 1000.0f, 24.0f, 0.7071f), 48000.0);
    const Signal huge = processMono (loud, zeltest::dc (200, 3.0e38f));
    EXPECT_TRUE (zeltest::allFinite (huge));
    EXPECT_EQ (huge.back(), 0.0f);
}

TEST (ZelEQ, EveryOperationIsSafeBeforePrepare)
{
    // An unprepared unit runs at 48000 Hz, exactly as one prepared for it.
    const auto p = oneBand (0, 20000.0f, 6.0f, 2.0f);
    zel::ZelEQ unprepared, prepared;
    prepared.prepare (48000.0, 512);
    unprepared.setParameters (p);
    unprepared.reset();
    prepared.setParameters (p);
    prepared.reset();
    const Signal in = zeltest::whiteNoise (4800, 0.5, 31);
    EXPECT_EQ (processMono (unprepared, in), processMono (prepared, in));

    // A unit given neither prepare nor parameters must still give finite output, and it must
    // accept a null channel array.
    zel::ZelEQ fresh;
    EXPECT_TRUE (zeltest::allFinite (processMono (fresh, in)));
    fresh.process (nullptr, 2, 64);

    // Bad rates are clamped: NaN acts as 48000, 0 as 8000.
    for (double rate : { std::nan (""), 0.0, -5.0, 1.0e9 })
    {
        zel::ZelEQ eq;
        eq.prepare (rate, 512);
        eq.setParameters (p);
        eq.reset();
        // For each bad rate, including 1e9, only finite output is required here.
        EXPECT_TRUE (zeltest::allFinite (processMono (eq, in))) << rate;
    }
}

TEST (ZelEQ, OnlyChannelsZeroAndOneAreProcessedAndNullPointersSkipped)
{
    zel::ZelEQ eq;
    settle (eq, oneBand (4, 500.0f, 0.0f, 0.7071f), 48000.0);
    const Signal in = zeltest::sine (8000.0, 48000.0, 2400, 0.5);
    Signal right = in, third = in;
    // Channel 0 is null and must be skipped. Channel 1 must cut the 8 kHz tone by more than 40 dB
    // through the 500 Hz low pass. Channel 2, beyond the two processed channels, must come back
    // unchanged.
    float* channels[] = { nullptr, right.data(), third.data() };
    eq.process (channels, 3, (int) in.size());
    EXPECT_LT (zeltest::toneGainDb (in, right, 8000.0, 48000.0, 1200, 2400), -40.0);
    EXPECT_EQ (third, in);
}

namespace zeltest
{
// Supplies the static members that the shared UnitContract suite, instantiated below, calls for
// this unit.
template <>
struct UnitContract<zel::ZelEQ> : UnitContractDefaults
{
    using Parameters = zel::EqParameters;

    // Four segments: a response, a glide to another, a fade out, a reset-free fade back in.
    static std::vector<Signal> renderInBlocks (std::size_t, std::size_t block)
    {
        zel::EqParameters first = flat();
        const int types[] = { 3, 1, 0, 5, 0, 2, 4 };
        for (std::size_t b = 0; b < 7; ++b)
            first.band[b] = { 60.0f * (float) std::pow (2.2, (double) b), (float) b - 3.0f, 0.5f + (float) b * 0.4f, types[b] };
        zel::EqParameters second = first;
        second.band[2].gainDb = 9.0f;
        second.band[5].frequencyHz = 9000.0f;
        zel::EqParameters third = second;
        third.enabled = false;
        const zel::EqParameters segments[] = { first, second, third, first };
        const std::size_t segment = 5000;
        // Blocks are capped at the 5000-sample segment, since each segment is processed on its
        // own.
        block = std::min (block, segment);

        const Signal left = whiteNoise (4 * segment, 0.5, 11), right = whiteNoise (4 * segment, 0.5, 12);
        zel::ZelEQ eq;
        eq.prepare (44100.0, 512);
        std::vector<Signal> out { {}, {} };
        for (std::size_t s = 0; s < 4; ++s)
        {
            eq.setParameters (segments[s]);
            // Reset happens only before the first segment, so the later segments glide, fade out
            // and fade back in from whatever state is left behind.
            if (s == 0)
                eq.reset();
            std::vector<Signal> io { Signal (left.begin() + (long) (s * segment), left.begin() + (long) ((s + 1) * segment)),
                                     Signal (right.begin() + (long) (s * segment), right.begin() + (long) ((s + 1) * segment)) };
            process (eq, io, block);
            // Each segment's 5000 samples are appended per channel, giving 20000 samples on each
            // of the two channels.
            for (int c = 0; c < 2; ++c)
                out[(std::size_t) c].insert (out[(std::size_t) c].end(), io[(std::size_t) c].begin(), io[(std::size_t) c].end());
        }
        return out;
    }

    // One band made bad; the nominal response and the settled output both match the stand-in.
    static Parameters badBase() { return flat(); }

    // Each case puts a bad band into slot 2 and names the valid band it must act as: NaN frequency
    // as 1000 Hz, 40000 Hz as 20000, 1 Hz as 20 (type 1 - 1, i.e. 0), infinite gain as 0 dB, 40 dB
    // as 24, Q 0.05 as 0.1, NaN Q as 0.7071, Q 50 as 18, type 9 as 6 and type -4 as 0.
    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "frequency NaN", [] (auto& p) { p.band[2] = { nan, 6, 1, 0 }; }, [] (auto& p) { p.band[2] = { 1000, 6, 1, 0 }; } },
            { "frequency too high", [] (auto& p) { p.band[2] = { 40000, 6, 1, 0 }; }, [] (auto& p) { p.band[2] = { 20000, 6, 1, 0 }; } },
            { "frequency too low", [] (auto& p) { p.band[2] = { 1, 6, 1, 0 }; }, [] (auto& p) { p.band[2] = { 20, 6, 1, 1 - 1 }; } },
            { "gain inf", [] (auto& p) { p.band[2] = { 500, inf, 1, 0 }; }, [] (auto& p) { p.band[2] = { 500, 0, 1, 0 }; } },
            { "gain too high", [] (auto& p) { p.band[2] = { 500, 40, 1, 1 }; }, [] (auto& p) { p.band[2] = { 500, 24, 1, 1 }; } },
            { "q too small", [] (auto& p) { p.band[2] = { 500, 6, 0.05f, 0 }; }, [] (auto& p) { p.band[2] = { 500, 6, 0.1f, 0 }; } },
            { "q NaN", [] (auto& p) { p.band[2] = { 500, 6, nan, 2 }; }, [] (auto& p) { p.band[2] = { 500, 6, 0.7071f, 2 }; } },
            { "q too large", [] (auto& p) { p.band[2] = { 500, 6, 50, 5 }; }, [] (auto& p) { p.band[2] = { 500, 6, 18, 5 }; } },
            { "type too large", [] (auto& p) { p.band[2] = { 500, 6, 1, 9 }; }, [] (auto& p) { p.band[2] = { 500, 6, 1, 6 }; } },
            { "type negative", [] (auto& p) { p.band[2] = { 500, 6, 1, -4 }; }, [] (auto& p) { p.band[2] = { 500, 6, 1, 0 }; } },
        };
    }

    // Returns the formula's magnitudes at five frequencies together with 100 ms of settled noise
    // output at 48 kHz, so a bad value must match its clamped value in both.
    static std::pair<std::vector<float>, Signal> renderWith (const Parameters& p)
    {
        std::vector<float> magnitudes;
        for (double hz : { 20.0, 500.0, 1000.0, 15000.0, 20000.0 })
            magnitudes.push_back (zel::ZelEQ::magnitudeAt (p, 48000.0, hz));
        zel::ZelEQ eq;
        settle (eq, p, 48000.0);
        return { magnitudes, processMono (eq, whiteNoise (4800, 0.5, 21)) };
    }

    static bool allFinite (const std::pair<std::vector<float>, Signal>& r)
    {
        // Finite only if both the magnitudes and the rendered signal are.
        return zeltest::allFinite (r.first) && zeltest::allFinite (r.second);
    }
};

// Registers the shared contract tests for ZelEQ under the EQ prefix.
INSTANTIATE_TYPED_TEST_SUITE_P (EQ, UnitContractTest, zel::ZelEQ);
} // namespace zeltest
