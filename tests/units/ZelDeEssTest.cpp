/*
 * Tests the ZelDeEss de-esser with gtest. Each test builds a unit and sets its parameters through
 * the settings helper. It then renders sines, noise or impulses through the zeltest runners and
 * checks tone gains, impulse responses or the gain-reduction meter against values worked out from
 * threshold, ratio and range. Mode 1 (Wide) must turn the whole signal down, and mode 0 (Split)
 * only the content above the frequency. Listen plays the sidechain, high-pass for filter 0 and
 * band-pass for filter 1. The closing UnitContract specialisation feeds the shared contract suite
 * with block-split renders and with bad parameter values paired with the in-range values they must
 * act like.
 */
#include "ZelDSP/ZelDeEss.h"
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
using zeltest::Channels;
using zeltest::runBlocks;
using zeltest::runMono;

// Rate of every test signal; a unit that was never prepared, or was prepared with a bad rate, must
// give exactly the output of one prepared at this rate.
constexpr double rate = 48000.0;
// Injected as bad samples and as bad parameter values in the contract cases.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Adds b to a sample by sample; the result has a's length, so b must be at least as long as a.
Signal mix (const Signal& a, const Signal& b)
{
    Signal s (a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + b[i];
    return s;
}

// Filter, listen and enabled keep the struct's defaults. The tests use mode 1 for Wide and mode 0
// for Split. A 100 ms release lets the reduction on a steady tone hold nearly still over the
// measured half.
zel::DeEssParameters settings (int mode, float frequencyHz, float thresholdDb, float ratio, float rangeDb)
{
    zel::DeEssParameters p;
    p.mode = mode;
    p.frequencyHz = frequencyHz;
    p.thresholdDb = thresholdDb;
    p.ratio = ratio;
    p.rangeDb = rangeDb;
    p.attackMs = 0.01f;  // the envelope then holds the sidechain's peak
    p.releaseMs = 100.0f;
    return p;
}

// 19200 samples at 48 kHz; measuring over [9600, 19200) leaves the first 0.2 s for the envelope to
// settle.
constexpr std::size_t length = 19200;      // 0.4 s
constexpr std::size_t settled = 9600;      // measure over the second half

// ---------------------------------------------------------------------------
// Wide mode: the whole signal, low content included, is turned down by the
// sibilant band's excess over the threshold, up to the range.

TEST (DeEssWide, TurnsTheWholeSignalDownByTheReductionItMeters)
{
    struct Case
    {
        // Peak level of the 9 kHz tone, since the tone's amplitude is fromDb(levelDb).
        float levelDb;  // of the sibilant tone
        float ratio;
        float rangeDb;
    };
    const Case cases[] = {
        { -40.0f, 4.0f, 36.0f },  // below the threshold: untouched
        { -24.0f, 4.0f, 36.0f },
        { -12.0f, 4.0f, 36.0f },
        { -6.0f, 2.0f, 36.0f },
        { -6.0f, 30.0f, 12.0f },  // limited by the range
        { -6.0f, 30.0f, 6.0f },
        { -6.0f, 30.0f, 0.0f },   // no range: nothing
        { -6.0f, 1.0f, 36.0f },   // ratio 1: nothing
    };
    const double threshold = -30.0;

    for (const Case& c : cases)
    {
        zel::ZelDeEss unit;
        unit.prepare (rate, 512);
        unit.setParameters (settings (1, 2000.0f, static_cast<float> (threshold), c.ratio, c.rangeDb));
        const Signal hiss = zeltest::sine (9000.0, rate, length, zeltest::fromDb (c.levelDb));
        const Signal body = zeltest::sine (100.0, rate, length, 0.3);
        const Signal in = mix (hiss, body);
        const Signal out = runMono (unit, in);

        // Reduction is the excess over threshold scaled by (1 - 1/ratio), capped at range. Level
        // -12, ratio 4 gives 18 x 0.75 = 13.5 dB. Level -6, ratio 30, range 12 gives 24 x 29/30 =
        // 23.2, capped to 12. Level -40 gives 0.
        const double expected = std::min<double> (c.rangeDb, (1.0 - 1.0 / c.ratio) * std::max (0.0, c.levelDb - threshold));
        // The gains are negated because a cut gives a negative tone gain.
        EXPECT_NEAR (-zeltest::toneGainDb (in, out, 9000.0, rate, settled, length), expected, 0.25)
            << "level " << c.levelDb << " ratio " << c.ratio << " range " << c.rangeDb;
        // The 100 Hz body is cut as much as the hiss, which shows one gain acting on the whole
        // signal.
        EXPECT_NEAR (-zeltest::toneGainDb (in, out, 100.0, rate, settled, length), expected, 0.25)
            << "level " << c.levelDb << " ratio " << c.ratio << " range " << c.rangeDb;
        EXPECT_NEAR (unit.gainReductionDb(), expected, 0.25);
        // With no reduction the output must be bit-identical, so the unit may not touch the signal
        // at all.
        if (expected == 0.0)
        {
            EXPECT_EQ (out, in);
        }
    }
}

TEST (DeEssMeter, EqualsTheLargestReductionMeasuredInEachBlock)
{
    zel::ZelDeEss unit;
    // Slower attack and release than the helper's, so the reduction moves within each 400-sample
    // block and the meter's block maximum is actually tested.
    zel::DeEssParameters p = settings (1, 4000.0f, -30.0f, 4.0f, 20.0f);
    p.attackMs = 2.0f;
    p.releaseMs = 40.0f;
    unit.setParameters (p);

    // Bursts of hiss over a steady vowel, in two channels that alternate.
    Channels in { zeltest::sine (150.0, rate, 24000, 0.4), zeltest::sine (190.0, rate, 24000, 0.4) };
    const Signal noise = zeltest::whiteNoise (24000, 0.3, 3);
    // A half-wave 4 Hz sine gates the same noise into channel 0 on positive half-cycles and into
    // channel 1 on negative ones. The hiss therefore alternates every 125 ms while the vowels run
    // on.
    for (std::size_t i = 0; i < in[0].size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        in[0][i] += static_cast<float> (noise[i] * std::max (0.0, std::sin (2.0 * zeltest::pi * 4.0 * t)));
        in[1][i] += static_cast<float> (noise[i] * std::max (0.0, -std::sin (2.0 * zeltest::pi * 4.0 * t)));
    }
    // Processed in place one block at a time, leaving in as the reference for the measured
    // reduction.
    Channels out = in;

    const std::size_t block = 400;
    double largestSeen = 0.0;
    for (std::size_t pos = 0; pos < in[0].size(); pos += block)
    {
        runBlocks (unit, out, block, pos, pos + block);
        // After each block the meter must equal the largest reduction found in that block's
        // samples, not a later or averaged value.
        const double measured = zeltest::largestReductionDb (in, out, pos, pos + block, 1e-2f);
        EXPECT_NEAR (unit.gainReductionDb(), measured, 0.01) << "block at " << pos;
        // One gain for all channels: both get the same reduction at each sample.
        for (std::size_t i = pos; i < pos + block; ++i)
        {
            // Only samples where both inputs are above 0.01 are compared, so near-zero divisions
            // cannot blow up the ratio.
            if (std::fabs (in[0][i]) > 1e-2f && std::fabs (in[1][i]) > 1e-2f)
            {
                ASSERT_NEAR (out[0][i] / in[0][i], out[1][i] / in[1][i], 1e-4);
            }
        }
        largestSeen = std::max (largestSeen, measured);
    }
    // Checks that the bursts really drove the detector, so the meter checks above were not all
    // trivial zeros.
    EXPECT_GT (largestSeen, 5.0);
}

// ---------------------------------------------------------------------------
// Split mode: only what lies above the split frequency is turned down.

TEST (DeEssSplit, LowToneStaysWhileHighToneIsCut)
{
    for (const float frequency : { 3000.0f, 6000.0f })
    {
        zel::ZelDeEss unit;
        // Ratio 30 over a 24 dB excess asks for about 23 dB, so the 12 dB range sets the cut.
        unit.setParameters (settings (0, frequency, -30.0f, 30.0f, 12.0f));
        // 2.5 f is 7.5 kHz or 15 kHz, far enough above the split to take nearly the full cut.
        const double high = 2.5 * frequency;
        const Signal in = mix (zeltest::sine (high, rate, length, 0.5), zeltest::sine (200.0, rate, length, 0.5));
        const Signal out = runMono (unit, in);

        EXPECT_NEAR (unit.gainReductionDb(), 12.0f, 0.01f);
        EXPECT_NEAR (zeltest::toneGainDb (in, out, 200.0, rate, settled, length), 0.0, 0.1) << frequency;
        // Only "more than 10 dB" is asked, because the split's crossover leaves the high tone
        // short of the full 12 dB.
        EXPECT_LT (zeltest::toneGainDb (in, out, high, rate, settled, length), -10.0) << frequency;
    }
}

TEST (DeEssSplit, WithoutReductionTheSplitIsTransparent)
{
    zel::ZelDeEss unit;
    // A 0 dB threshold is never reached by noise at 0.05, so no reduction applies and the split
    // bands must sum back to the input within 1e-6.
    unit.setParameters (settings (0, 5000.0f, 0.0f, 4.0f, 12.0f));
    const Signal in = zeltest::whiteNoise (4800, 0.05, 11);
    const Signal out = runMono (unit, in);
    EXPECT_EQ (unit.gainReductionDb(), 0.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i], 1e-6f) << i;
}

// ---------------------------------------------------------------------------
// Sidechain filters, heard through listen.

TEST (DeEssListen, PlaysTheHighPassOrBandPassSidechainInEitherMode)
{
    struct Probe
    {
        // Probe frequency as a multiple of the split frequency, with the allowed response window
        // in dB.
        double ratioToSplit;
        double lowDb, highDb;
    };
    // High-pass at f; band-pass = that high-pass then a low-pass at 1.5 f.
    const Probe highPass[] = { { 0.25, -80.0, -22.0 }, { 1.0, -3.2, -2.8 }, { 2.0, -1.0, 0.0 }, { 4.0, -0.2, 0.1 } };
    // The band-pass reads lower than the high-pass at f because its low-pass at 1.5 f already
    // takes part there; by 4 f it has fallen at least 14 dB.
    const Probe bandPass[] = { { 0.25, -80.0, -22.0 }, { 1.0, -4.3, -3.2 }, { 1.5, -4.0, -2.0 }, { 4.0, -80.0, -14.0 } };

    // Both modes must play the same sidechain filter when listening.
    for (const int filter : { 0, 1 })
        for (const int mode : { 0, 1 })
        {
            zel::ZelDeEss unit;
            zel::DeEssParameters p = settings (mode, 3000.0f, -80.0f, 30.0f, 36.0f);
            p.filter = filter;
            p.listen = true;
            unit.setParameters (p);
            const Signal response = runMono (unit, zeltest::impulse (8192, 0, 0.5f));
            for (const Probe& probe : filter == 0 ? highPass : bandPass)
            {
                // The impulse has amplitude 0.5, so subtracting its level gives the response
                // relative to unity.
                const double db = zeltest::responseDb (response, probe.ratioToSplit * 3000.0, rate) - zeltest::toDb (0.5);
                EXPECT_GE (db, probe.lowDb) << "filter " << filter << " mode " << mode << " at " << probe.ratioToSplit << " f";
                EXPECT_LE (db, probe.highDb) << "filter " << filter << " mode " << mode << " at " << probe.ratioToSplit << " f";
            }
        }
}

TEST (DeEssFilters, BandPassIgnoresSibilanceFarAboveItsBand)
{
    // Runs a 0.5 sine in Wide mode with a 3 kHz split and ratio 2, then returns the meter.
    auto reduction = [] (int filter, double hz)
    {
        zel::ZelDeEss unit;
        zel::DeEssParameters p = settings (1, 3000.0f, -30.0f, 2.0f, 36.0f);
        p.filter = filter;
        unit.setParameters (p);
        runMono (unit, zeltest::sine (hz, rate, length, 0.5));
        return unit.gainReductionDb();
    };
    // Within the band both see the tone; at 4 f only the high-pass does.
    EXPECT_NEAR (reduction (0, 3600.0), reduction (1, 3600.0), 1.5);
    // At 12 kHz the high-pass sees about 24 dB of excess, giving 12 dB of reduction, while the
    // band-pass's low-pass at 4.5 kHz removes most of the tone.
    EXPECT_GT (reduction (0, 12000.0) - reduction (1, 12000.0), 6.0);
    // At 300 Hz, a tenth of the split, the high-pass sidechain must give no reduction at all.
    EXPECT_NEAR (reduction (0, 300.0), 0.0, 0.01);
}

TEST (DeEssFilters, BandEdgeFollowsTheSplitAndStopsBelowNyquist)
{
    // At 12 kHz the band's low-pass sits at 18 kHz; at 16 kHz it cannot go
    // beyond 21.6 kHz. Either way the band sidechain stays finite and passes
    // its own split frequency.
    for (const float frequency : { 12000.0f, 16000.0f, 19200.0f })
    {
        zel::ZelDeEss unit;
        zel::DeEssParameters p = settings (1, frequency, -80.0f, 30.0f, 36.0f);
        p.filter = 1;
        p.listen = true;
        unit.setParameters (p);
        const Signal response = runMono (unit, zeltest::impulse (8192, 0, 0.5f));
        ASSERT_TRUE (zeltest::allFinite (response));
        // Measured at 1.1 f, so the low-pass edge must lie above the split even where it is
        // limited.
        const double atSplit = zeltest::responseDb (response, frequency * 1.1, rate) - zeltest::toDb (0.5);
        EXPECT_GT (atSplit, -6.0) << frequency;
        EXPECT_LT (zeltest::responseDb (response, frequency * 0.3, rate) - zeltest::toDb (0.5), -15.0) << frequency;
    }
}

// ---------------------------------------------------------------------------
// Envelope timing: the reduction rises with the attack and falls with the release.

TEST (DeEssEnvelope, ReleaseLetsTheReductionGoAfterTheHissStops)
{
    zel::ZelDeEss unit;
    zel::DeEssParameters p = settings (1, 2000.0f, -30.0f, 30.0f, 36.0f);
    p.releaseMs = 50.0f;
    unit.setParameters (p);
    // 9600 samples, that is 0.2 s of hiss, then its release.
    const std::size_t burst = 9600;
    const Signal hiss = zeltest::gated (zeltest::sine (6000.0, rate, length, 0.5), 0, burst);
    // A 150 Hz tone at 0.01 (-40 dB, below threshold) keeps the input nonzero after the hiss, so
    // out/in still reads the applied gain.
    const Signal in = mix (hiss, zeltest::sine (150.0, rate, length, 0.01));
    const Signal out = runMono (unit, in, 64);
    // During the burst: about 23 dB of reduction (the envelope holds the tone's
    // sampled peak, a fraction of a dB under the true one). 50 ms after it the
    // envelope has fallen by 1/e (8.7 dB), so the reduction shrinks by the
    // ratio's share of that.
    auto reductionAt = [&] (std::size_t i) { return -zeltest::toDb (out[i] / in[i]); };
    const double during = reductionAt (burst - 1);
    // (29/30) x (-6.02 + 30) = 23.18 dB.
    EXPECT_NEAR (during, (1.0 - 1.0 / 30.0) * (zeltest::toDb (0.5) + 30.0), 0.8);
    const double fallDb = 20.0 * std::log10 (std::exp (1.0));
    // 2400 samples is 50 ms, one release time constant; the reduction should drop by 29/30 x 8.686
    // = 8.40 dB.
    EXPECT_NEAR (reductionAt (burst + 2400), during - (1.0 - 1.0 / 30.0) * fallDb, 0.3);
}

// ---------------------------------------------------------------------------
// Robustness.

Channels testMaterial()
{
    // A 170 Hz harmonic tone plus noise, 12000 samples long.
    Signal left = mix (zeltest::harmonicTone (170.0, rate, 12000, 10, 0.4), zeltest::whiteNoise (12000, 0.2, 5));
    // |sin(5 pi t)| swings the level between 0.3 and 1.0 with a 0.2 s period, so the detector
    // rises and falls.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] *= static_cast<float> (0.3 + 0.7 * std::fabs (std::sin (zeltest::pi * 5.0 * static_cast<double> (i) / rate)));
    Signal right = left;
    // The right channel is the left rotated by 517 samples: the same material, out of step with
    // the left.
    std::rotate (right.begin(), right.begin() + 517, right.end());
    return { left, right };
}

TEST (DeEssRobustness, BadSamplesComeOutFiniteAndLimited)
{
    for (const bool enabled : { true, false })
        for (const bool listen : { false, true })
        {
            zel::ZelDeEss unit;
            zel::DeEssParameters p = settings (0, 4000.0f, -30.0f, 4.0f, 12.0f);
            p.enabled = enabled;
            p.listen = listen;
            p.releaseMs = 5.0f;  // lets the envelope forget the spikes quickly
            unit.setParameters (p);
            Signal in = zeltest::sine (7000.0, rate, 4800, 0.5);
            // Written at 100, 109, ..., 163; the 40.0 and the -max entries test the output limit,
            // and 1e-39 is a subnormal.
            const float bad[] = { nan, inf, -inf, 1e30f, -1e30f, 1e-39f, 40.0f, -std::numeric_limits<float>::max() };
            for (std::size_t i = 0; i < std::size (bad); ++i)
                in[100 + 9 * i] = bad[i];
            const Signal out = runMono (unit, in);
            EXPECT_TRUE (zeltest::allFinite (out));
            // 32 is the output bound even for the 40.0 and huge entries.
            EXPECT_LE (zeltest::peak (out), 32.0);
            if (! enabled)
            {
                EXPECT_EQ (unit.gainReductionDb(), 0.0f);
            }
            // The filters recover from the spikes.
            const Signal after = runMono (unit, zeltest::sine (7000.0, rate, 9600, 0.01));
            EXPECT_TRUE (zeltest::allFinite (after));
            EXPECT_NEAR (zeltest::rms (after, 4800), 0.01 / std::sqrt (2.0), 0.002);
        }
}

TEST (DeEssRobustness, BadRatesAndNoPrepareRunAt48k)
{
    // Split mode, band-pass sidechain, 256-sample blocks over testMaterial.
    auto render = [] (zel::ZelDeEss& unit, float frequencyHz)
    {
        zel::DeEssParameters p = settings (0, frequencyHz, -40.0f, 4.0f, 12.0f);
        p.filter = 1;
        unit.setParameters (p);
        Channels chans = testMaterial();
        runBlocks (unit, chans, 256);
        return chans;
    };

    zel::ZelDeEss reference;
    reference.prepare (48000.0, 256);
    const Channels expected = render (reference, 5000.0f);

    zel::ZelDeEss unprepared;
    EXPECT_EQ (render (unprepared, 5000.0f), expected) << "before prepare";
    // Each of these rates must give the reference's exact samples.
    for (const double bad : { 0.0, -96000.0, 7999.0, std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity() })
    {
        zel::ZelDeEss unit;
        unit.prepare (bad, 256);
        EXPECT_EQ (render (unit, 5000.0f), expected) << "rate " << bad;
    }

    // The frequency's limit follows the prepared rate, also for a frequency
    // kept from an earlier, higher rate.
    zel::ZelDeEss high;
    high.prepare (96000.0, 256);
    // 30 kHz is allowed at 96 kHz (under 0.4 x 96000 = 38400).
    const Channels at96 = render (high, 30000.0f);
    EXPECT_TRUE (zeltest::allFinite (at96[0]));
    // Re-prepared at 48 kHz with no new setParameters; the kept 30 kHz must now be held to 19200
    // Hz, matching a fresh unit set to 19200.
    high.prepare (48000.0, 256);
    Channels chans = testMaterial();
    runBlocks (high, chans, 256);
    zel::ZelDeEss limited;
    EXPECT_EQ (chans, render (limited, 19200.0f));
}

TEST (DeEssRobustness, OnlyTheFirstEightChannelsAndNoNullOnesAreTouched)
{
    zel::ZelDeEss unit;
    unit.setParameters (settings (1, 2000.0f, -40.0f, 30.0f, 12.0f));
    const Signal tone = zeltest::sine (6000.0, rate, 2048, 0.5);
    // Ten copies of the tone; the 6 kHz tone at 0.5 exceeds a -40 dB threshold by 34 dB, so the 12
    // dB range sets the cut.
    Channels chans (10, tone);
    std::vector<float*> ptrs;
    for (auto& c : chans)
        ptrs.push_back (c.data());
    // A null channel pointer must be skipped while its buffer stays as the tone.
    ptrs[4] = nullptr;
    unit.process (ptrs.data(), 10, 2048);
    for (int c : { 0, 3, 7 })
        EXPECT_LT (zeltest::rms (chans[static_cast<std::size_t> (c)], 1024), 0.3 * zeltest::rms (tone, 1024)) << c;
    for (int c : { 4, 8, 9 })
        EXPECT_EQ (chans[static_cast<std::size_t> (c)], tone) << c;
    // A null array, a negative sample count and a negative channel count must each return without
    // processing.
    unit.process (nullptr, 2, 16);
    unit.process (ptrs.data(), 2, -1);
    unit.process (ptrs.data(), -2, 16);
}

// ---------------------------------------------------------------------------
// Lifecycle: preparing and resetting start afresh, changes while running glide
// over about 5 ms, and switching off freezes the envelope.

TEST (DeEssLifecycle, PrepareAndResetStartFromScratch)
{
    zel::DeEssParameters a = settings (0, 5000.0f, -36.0f, 8.0f, 18.0f);
    a.filter = 1;
    zel::DeEssParameters b = settings (1, 8000.0f, -20.0f, 4.0f, 12.0f);

    // The same parameter set on a new unit prepared at 96 kHz, as the exact reference.
    auto fresh = [] (const zel::DeEssParameters& p)
    {
        zel::ZelDeEss unit;
        unit.prepare (96000.0, 512);
        unit.setParameters (p);
        Channels chans = testMaterial();
        runBlocks (unit, chans, 512);
        return chans;
    };

    zel::ZelDeEss unit;
    unit.prepare (rate, 512);
    unit.setParameters (a);
    Channels chans = testMaterial();
    runBlocks (unit, chans, 512);

    // Same frequency, new rate: the filters must be rebuilt for the new rate.
    unit.prepare (96000.0, 512);
    unit.setParameters (a);
    chans = testMaterial();
    runBlocks (unit, chans, 512);
    // Bit-exact equality means prepare must clear all state and retune filters even when the
    // frequency is unchanged.
    EXPECT_EQ (chans, fresh (a));

    // After a reset the next settings apply at once, with clean filters.
    unit.reset();
    unit.setParameters (b);
    chans = testMaterial();
    runBlocks (unit, chans, 512);
    // Matching fresh(b) exactly requires no glide from a's values after reset.
    EXPECT_EQ (chans, fresh (b));
}

TEST (DeEssLifecycle, ThresholdChangesGlideAndDisablingFreezesTheEnvelope)
{
    zel::ZelDeEss unit;
    // A 9 kHz tone at 0.5 gives 34 dB of excess, or 32.85 dB of reduction, under the 36 dB range.
    zel::DeEssParameters p = settings (1, 2000.0f, -40.0f, 30.0f, 36.0f);
    p.releaseMs = 100.0f;
    unit.setParameters (p);
    const Signal hiss = zeltest::sine (9000.0, rate, length, 0.5);
    Channels chans { hiss };
    runBlocks (unit, chans, 512, 0, settled);
    const double before = unit.gainReductionDb();
    ASSERT_GT (before, 30.0);

    // The threshold moves 20 dB up while the hiss goes on: the reduction
    // follows it by a 5 ms one-pole, so it is 1/e of the way back after 240
    // samples (read sample by sample from the meter).
    p.thresholdDb = -20.0f;
    unit.setParameters (p);
    std::vector<double> meter;
    // One-sample blocks, so the meter is read after every sample.
    for (std::size_t i = settled; i < length; ++i)
    {
        runBlocks (unit, chans, 1, i, i + 1);
        meter.push_back (unit.gainReductionDb());
    }
    const double after = meter.back();
    // The target moves by 20 x 29/30 = 19.33 dB.
    EXPECT_NEAR (before - after, (1.0 - 1.0 / 30.0) * 20.0, 0.05);
    EXPECT_NEAR (meter[0], before, 0.2);
    // 5 ms at 48 kHz is 240 samples, so index 239 is one time constant into the glide.
    EXPECT_NEAR (meter[239], after + (before - after) * std::exp (-1.0), 0.1);

    // Switched off for 100 ms of silence, the envelope holds; switched back
    // on, the reduction picks up where it stopped.
    p.enabled = false;
    unit.setParameters (p);
    Signal quiet = zeltest::silence (4800);
    // The NaN must come out as zero while the unit is off.
    quiet[10] = nan;
    const Signal passed = runMono (unit, quiet);
    EXPECT_EQ (passed, zeltest::silence (4800));
    EXPECT_EQ (unit.gainReductionDb(), 0.0f);
    p.enabled = true;
    unit.setParameters (p);
    runMono (unit, zeltest::silence (1));
    // During 100 ms of silence the 100 ms release would otherwise have fallen 8.7 dB; within 0.05
    // dB shows the envelope was frozen.
    EXPECT_NEAR (unit.gainReductionDb(), after, 0.05);
}

} // namespace

namespace zeltest
{
template <>
struct UnitContract<zel::ZelDeEss> : UnitContractDefaults
{
    using Parameters = zel::DeEssParameters;

    // Split and Wide, gliding from a to b.
    static constexpr std::size_t blockVariants = 2;
    static Channels renderInBlocks (std::size_t variant, std::size_t block)
    {
        // Variant 0 renders Split and variant 1 renders Wide, with the same a-to-b change in each.
        zel::DeEssParameters a = settings (static_cast<int> (variant), 5000.0f, -36.0f, 8.0f, 18.0f);
        a.attackMs = 0.5f;
        a.releaseMs = 30.0f;
        zel::DeEssParameters b = a;  // a frequency glide rebuilds the filters on the way
        b.frequencyHz = 8000.0f;
        b.thresholdDb = -20.0f;
        b.filter = 1;
        return renderChannelsWithChange<zel::ZelDeEss> (a, b, testMaterial(), block, 4000, rate);
    }

    // Split mode at 4 kHz, the starting point every bad case is changed from.
    static Parameters badBase() { return settings (0, 4000.0f, -40.0f, 4.0f, 12.0f); }

    static std::vector<ParameterCase<Parameters>> badCases()
    {
        // Each case pairs an out-of-range change with the value it must act like. Frequency is
        // held to 0.4 x rate above and 500 Hz below. Threshold tops at 0, range at 0 to 36, and
        // ratio at 1 to 30. Attack floors at 0.01 ms, and release is held to 1 to 1000 ms. Mode
        // and filter are held to 0 and 1, and non-finite values fall back to the struct defaults.
        return {
            { "frequency above 0.4 rate", [] (auto& p) { p.frequencyHz = 25000.0f; }, [] (auto& p) { p.frequencyHz = 19200.0f; } },
            { "frequency low", [] (auto& p) { p.frequencyHz = 20.0f; }, [] (auto& p) { p.frequencyHz = 500.0f; } },
            { "frequency NaN", [] (auto& p) { p.frequencyHz = nan; }, [] (auto& p) { p.frequencyHz = Parameters {}.frequencyHz; } },
            { "threshold high", [] (auto& p) { p.thresholdDb = 10.0f; }, [] (auto& p) { p.thresholdDb = 0.0f; } },
            { "threshold inf", [] (auto& p) { p.thresholdDb = -inf; }, [] (auto& p) { p.thresholdDb = Parameters {}.thresholdDb; } },
            { "range huge", [] (auto& p) { p.rangeDb = 100.0f; }, [] (auto& p) { p.rangeDb = 36.0f; } },
            { "range negative", [] (auto& p) { p.rangeDb = -5.0f; }, [] (auto& p) { p.rangeDb = 0.0f; } },
            { "range NaN", [] (auto& p) { p.rangeDb = nan; }, [] (auto& p) { p.rangeDb = Parameters {}.rangeDb; } },
            { "mode 5", [] (auto& p) { p.mode = 5; }, [] (auto& p) { p.mode = 1; } },
            { "mode -1", [] (auto& p) { p.mode = -1; }, [] (auto& p) { p.mode = 0; } },
            { "filter 5", [] (auto& p) { p.filter = 5; }, [] (auto& p) { p.filter = 1; } },
            { "filter -1", [] (auto& p) { p.filter = -1; }, [] (auto& p) { p.filter = 0; } },
            { "ratio 0", [] (auto& p) { p.ratio = 0.0f; }, [] (auto& p) { p.ratio = 1.0f; } },
            { "ratio inf", [] (auto& p) { p.ratio = inf; }, [] (auto& p) { p.ratio = Parameters {}.ratio; } },
            { "ratio huge", [] (auto& p) { p.ratio = 500.0f; }, [] (auto& p) { p.ratio = 30.0f; } },
            { "attack NaN", [] (auto& p) { p.attackMs = nan; }, [] (auto& p) { p.attackMs = Parameters {}.attackMs; } },
            { "attack zero", [] (auto& p) { p.attackMs = 0.0f; }, [] (auto& p) { p.attackMs = 0.01f; } },
            { "release negative", [] (auto& p) { p.releaseMs = -1.0f; }, [] (auto& p) { p.releaseMs = 1.0f; } },
            { "release huge", [] (auto& p) { p.releaseMs = 1e9f; }, [] (auto& p) { p.releaseMs = 1000.0f; } },
        };
    }

    // Set while running, so the glides toward it are covered.
    static Channels renderWith (const Parameters& p)
    {
        // Starts from badBase and changes to p during the render, so a bad value and its stated
        // equivalent must glide to identical output.
        return renderChannelsWithChange<zel::ZelDeEss> (badBase(), p, testMaterial(), 512, 2000, rate);
    }
};

// Registers the shared UnitContractTest typed suite for ZelDeEss under the DeEss prefix.
INSTANTIATE_TYPED_TEST_SUITE_P (DeEss, UnitContractTest, zel::ZelDeEss);
} // namespace zeltest
