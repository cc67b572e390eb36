/*
 * Checks the compressor against worked-out expectations: the static curve on settled DC levels,
 * emphasis-weighted tones, attack and release time constants, the meter, mix and link, lifecycle,
 * and bad samples and rates. It then plugs the compressor into the shared unit contract with glide
 * renders and bad-parameter cases. hardKnee gives every test the same base setting, and
 * expectedReductionDb gives the curve to compare against. reductionAt reads back the applied
 * reduction from matching input and output samples. Each test builds its own ZelComp, sets
 * parameters before it runs, and reads gainReductionDb afterwards.
 */
#include "ZelDSP/ZelComp.h"
#include "UnitContract.h"
#include "kit/TestKit.h"
#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using zeltest::Signal;
using zeltest::Channels;
using zeltest::runBlocks;
using zeltest::runMono;

// Every timing and filter formula here assumes this rate. BadRatesAndNoPrepareRunAt48k expects
// unprepared or badly prepared units to render as if prepared at it.
constexpr double rate = 48000.0;
// Used as a bad sample and as a bad parameter value.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Reduction the unit applied at sample i, from what came out (makeup removed).
double reductionAt (const Signal& in, const Signal& out, std::size_t i, double makeupDb = 0.0)
{
    // The makeup is added back because the output carries it: with makeup 6 dB and an output 3 dB
    // under the input, this gives 6 - (-3) = 9 dB. It divides by the input sample, so every caller
    // uses it only on DC stretches, never at a zero sample.
    return makeupDb - zeltest::toDb (std::fabs (out[i]) / std::fabs (in[i]));
}

// Only the listed fields are set; the rest keep their CompParameters defaults.
zel::CompParameters hardKnee (float thresholdDb, float ratio)
{
    zel::CompParameters p;
    p.thresholdDb = thresholdDb;
    p.ratio = ratio;
    p.knee = 0;
    p.attackMs = 1.0f;
    p.releaseMs = 20.0f;
    return p;
}

// The static curve a feed-forward compressor should land on for an effective
// detector level (dB): the knee, then the ratio's slope.
double expectedReductionDb (double detectorDb, const zel::CompParameters& p)
{
    // Worked hard-knee case: detector -18 dB, threshold -30 dB and ratio 4 give over = 12 and a 9
    // dB reduction.
    const double over = detectorDb - p.thresholdDb;
    double effective = std::max (0.0, over);
    if (p.knee > 0)
    {
        // Any nonzero knee other than 1 is treated as the 12 dB width here.
        const double w = p.knee == 1 ? 6.0 : 12.0;
        // The quadratic meets the straight line at over = w/2, where (w)^2 / (2w) = w/2, so the
        // curve has no step. Worked case: w = 6 and over = 1 give (4)^2 / 12 = 1.33 dB effective;
        // ratio 4 turns that into 1.0 dB.
        effective = over <= -w / 2 ? 0.0 : over >= w / 2 ? over : (over + w / 2) * (over + w / 2) / (2 * w);
    }
    // Ratio 1 gives a slope of zero, so there is no reduction at any level. Ratio 100 gives a
    // slope of 0.99.
    return (1.0 - 1.0 / p.ratio) * effective;
}

// ---------------------------------------------------------------------------
// Static curve: settled reduction for stepped DC levels. The emphasis filters
// remove their low-passed part from a steady level, so DC reaches the detector
// scaled by 1, 0.65 and 0.35 for the three emphasis settings.

struct CurveCase
{
    // False runs the feed-forward detector, true the feedback one; test names print these as "New"
    // and "Old".
    bool feedback;
    int thrust;
    int knee;
    float ratio;
};

class CompStaticCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (CompStaticCurve, SettledReductionFollowsThresholdRatioAndKnee)
{
    const CurveCase k = GetParam();
    // Indexed by thrust: about 0 dB, -3.74 dB and -9.12 dB. These equal emphasisGainDb at DC,
    // where each one-pole passes 1: 1 - 0.35 = 0.65 and 1.35 - 0.65 - 0.35 = 0.35.
    const double emphasisDb[] = { 0.0, zeltest::toDb (0.65), zeltest::toDb (0.35) };

    zel::CompParameters p = hardKnee (-30.0f, k.ratio);
    p.feedback = k.feedback;
    p.thrust = k.thrust;
    p.knee = k.knee;
    // Matches the widths expectedReductionDb uses.
    const double kneeWidth = k.knee == 0 ? 0.0 : k.knee == 1 ? 6.0 : 12.0;

    // Runs 19 levels from -48 dB to +6 dB. The 6.01 bound keeps the last step in despite the
    // rounding of repeated additions.
    for (double levelDb = -48.0; levelDb <= 6.01; levelDb += 3.0)
    {
        // Worked case: a 0 dB level with thrust 2 reaches the detector at -9.12 dB, 20.88 dB over
        // the -30 dB threshold.
        const double detectorDb = levelDb + emphasisDb[k.thrust];
        const double over = detectorDb - p.thresholdDb;
        // Inside the knee a feedback loop sees its own reduction, so only the
        // straight parts of its curve are the feed-forward curve.
        if (k.feedback && k.knee > 0 && over > -kneeWidth / 2 && over < p.ratio * kneeWidth / 2)
            continue;

        // A fresh unit for each level keeps one level's envelope from carrying into the next.
        zel::ZelComp comp;
        comp.prepare (rate, 512);
        comp.setParameters (p);
        // 24000 samples is half a second.
        const Signal in = zeltest::dc (24000, static_cast<float> (zeltest::fromDb (levelDb)));
        const Signal out = runMono (comp, in);

        const double expected = expectedReductionDb (detectorDb, p);
        // Both the last output sample and the meter must land within 0.02 dB of the curve.
        EXPECT_NEAR (reductionAt (in, out, in.size() - 1), expected, 0.02)
            << "level " << levelDb << " dB";
        EXPECT_NEAR (comp.gainReductionDb(), expected, 0.02) << "level " << levelDb << " dB";
    }
}

// In test names the ratio is multiplied by 10 before the int cast, so 1.5 prints as 15 and stays
// distinct from 1 or 2.
INSTANTIATE_TEST_SUITE_P (
    EmphasisModesKnees, CompStaticCurve,
    ::testing::Values (CurveCase { false, 0, 0, 4.0f }, CurveCase { false, 1, 0, 4.0f }, CurveCase { false, 2, 0, 4.0f },
                       CurveCase { true, 0, 0, 4.0f }, CurveCase { true, 1, 0, 4.0f }, CurveCase { true, 2, 0, 4.0f },
                       CurveCase { false, 0, 1, 2.0f }, CurveCase { false, 0, 2, 10.0f }, CurveCase { false, 2, 2, 1.5f },
                       CurveCase { true, 0, 1, 2.0f }, CurveCase { true, 0, 2, 3.0f }, CurveCase { true, 0, 0, 100.0f },
                       CurveCase { false, 0, 0, 100.0f }),
    [] (const ::testing::TestParamInfo<CurveCase>& caseInfo)
    {
        const CurveCase& c = caseInfo.param;
        return std::string (c.feedback ? "Old" : "New") + "Thrust" + std::to_string (c.thrust) + "Knee"
               + std::to_string (c.knee) + "Ratio" + std::to_string (static_cast<int> (c.ratio * 10));
    });

// Worked case: -12 dB is 12 dB over -24 dB, and (1 - 1/6) * 12 = 10 dB. The knee is hard, so the
// feedback loop must settle on the same number. This test never calls prepare.
TEST (CompStaticCurve, SixToOneWithTwelveDbOverSettlesAtTenDb)
{
    for (const bool feedback : { false, true })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-24.0f, 6.0f);
        p.feedback = feedback;
        comp.setParameters (p);
        const Signal in = zeltest::dc (24000, static_cast<float> (zeltest::fromDb (-12.0)));
        const Signal out = runMono (comp, in);
        EXPECT_NEAR (reductionAt (in, out, in.size() - 1), 10.0, 0.01) << (feedback ? "Old" : "New");
    }
}

// Even at a -60 dB threshold with a loud sine, ratio 1 must leave every sample bit-identical and
// the meter exactly zero.
TEST (CompStaticCurve, RatioOneNeverReduces)
{
    for (const bool feedback : { false, true })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-60.0f, 1.0f);
        p.feedback = feedback;
        comp.setParameters (p);
        const Signal in = zeltest::sine (1000.0, rate, 4800, 0.9);
        const Signal out = runMono (comp, in);
        EXPECT_EQ (out, in);
        EXPECT_EQ (comp.gainReductionDb(), 0.0f);
    }
}

// The 1.0 and 2.5 dB marks are minimum gaps between the two tones' settled reductions. Thrust 0
// must keep them within 0.5 dB of each other.
TEST (CompStaticCurve, EmphasisCompressesHighTonesHarderThanLowOnes)
{
    // A 6 kHz tone passes the emphasis almost whole, a 60 Hz tone is thinned
    // out by it; without emphasis both see the same reduction.
    auto settled = [] (int thrust, double hz)
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.thrust = thrust;
        p.releaseMs = 200.0f;
        comp.setParameters (p);
        runMono (comp, zeltest::sine (hz, rate, 24000, 0.5));
        // The meter after a run is the largest reduction of the last block (see CompMeter), so the
        // dips between cycles of the 60 Hz tone do not lower it.
        return comp.gainReductionDb();
    };
    EXPECT_NEAR (settled (0, 6000.0), settled (0, 60.0), 0.5);
    EXPECT_GT (settled (2, 6000.0) - settled (2, 60.0), 2.5);
    EXPECT_GT (settled (1, 6000.0) - settled (1, 60.0), 1.0);
}

// Emphasis on steady tones: the reduction settles on the static curve of the
// detector's level, and the detector is the tone weighted by the emphasis,
// whose low-passed parts (one-poles at 100 Hz and 1500 Hz) are worked out
// here from their frequency responses. A short attack and a slow release make
// the reduction hold the detector's peak. (Not the shortest attack: the
// feedback loop's emphasis would hear its own gain steps and overshoot, which
// the slow release then keeps.)

struct ToneCase
{
    bool feedback;
    int thrust;
    double hz;
};

// Gain of x - lowpass(x) style terms: the one-pole low += (x - low) k.
std::complex<double> onePole (double cornerHz, double hz)
{
    // This is the one-pole's coefficient. For a 100 Hz corner at 48 kHz, k is about 0.0130.
    const double k = 1.0 - std::exp (-2.0 * zeltest::pi * cornerHz / rate);
    const std::complex<double> zInverse = std::polar (1.0, -2.0 * zeltest::pi * hz / rate);
    // This is the z-transform of low[n] = k x[n] + (1 - k) low[n-1], which is what low += (x -
    // low) k computes. At DC (zInverse = 1) it passes exactly 1.
    return k / (1.0 - (1.0 - k) * zInverse);
}

double emphasisGainDb (int thrust, double hz)
{
    // Two one-poles, at the 100 Hz and 1500 Hz corners the emphasis uses.
    const std::complex<double> low = onePole (100.0, hz);
    const std::complex<double> high = onePole (1500.0, hz);
    std::complex<double> g = 1.0;
    // Both low-passes fade at high frequencies, so thrust 1 tends to gain 1 and thrust 2 to 1.35
    // (about +2.6 dB). Thrust 0, or any other value, is flat.
    if (thrust == 1)
        g = 1.0 - 0.35 * low;
    else if (thrust == 2)
        g = 1.35 - 0.65 * low - 0.35 * high;
    return zeltest::toDb (std::abs (g));
}

class CompEmphasisTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P (CompEmphasisTones, SettleOnTheCurveOfTheWeightedTone)
{
    const ToneCase k = GetParam();
    zel::ZelComp comp;
    comp.prepare (rate, 512);
    // A -60 dB threshold keeps every test tone far over, so the hard knee's straight line applies.
    // Ratio 2 makes the slope 0.5.
    zel::CompParameters p = hardKnee (-60.0f, 2.0f);
    p.feedback = k.feedback;
    p.thrust = k.thrust;
    p.attackMs = 1.0f;
    p.releaseMs = 5000.0f;
    comp.setParameters (p);

    const double amplitude = 0.5;
    // An off-grid frequency so the samples sweep every phase of the tone.
    const Signal in = zeltest::sine (k.hz * 1.0007, rate, 24000, amplitude);
    const Signal out = runMono (comp, in);

    // The tone's peak amplitude is taken as the detector level. Worked case: amplitude 0.5 (-6.02
    // dB) with thrust 0 expects 0.5 * 53.98 = 26.99 dB.
    const double expected = 0.5 * (zeltest::toDb (amplitude) + emphasisGainDb (k.thrust, k.hz * 1.0007) + 60.0);
    EXPECT_NEAR (comp.gainReductionDb(), expected, 0.05);
    // Measured over samples 12000 to 24000, after the reduction has settled. It is negated so that
    // a cut reads as a positive reduction, and it must agree with the meter's 0.05 dB window.
    EXPECT_NEAR (-zeltest::toneGainDb (in, out, k.hz * 1.0007, rate, 12000, 24000), expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P (
    ThrustAcrossTheSpectrum, CompEmphasisTones,
    ::testing::Values (ToneCase { false, 0, 150.0 }, ToneCase { false, 0, 5000.0 }, ToneCase { false, 1, 150.0 },
                       ToneCase { false, 1, 400.0 }, ToneCase { false, 1, 5000.0 }, ToneCase { false, 2, 150.0 },
                       ToneCase { false, 2, 700.0 }, ToneCase { false, 2, 1500.0 }, ToneCase { false, 2, 3000.0 },
                       ToneCase { false, 2, 9000.0 }, ToneCase { true, 1, 400.0 }, ToneCase { true, 2, 1500.0 },
                       ToneCase { true, 2, 9000.0 }),
    [] (const ::testing::TestParamInfo<ToneCase>& caseInfo)
    {
        const ToneCase& c = caseInfo.param;
        return std::string (c.feedback ? "Old" : "New") + "Thrust" + std::to_string (c.thrust) + "At"
               + std::to_string (static_cast<int> (c.hz)) + "Hz";
    });

// ---------------------------------------------------------------------------
// Ballistics: a DC step above the threshold must reach 1 - 1/e of its final
// reduction after one attack time constant, and fall to 1/e after one release.

struct TimingCase
{
    bool feedback;
    float attackMs;
    float releaseMs;
};

class CompBallistics : public ::testing::TestWithParam<TimingCase> {};

TEST_P (CompBallistics, AttackAndReleaseReachTheirMarks)
{
    const TimingCase k = GetParam();
    zel::ZelComp comp;
    comp.prepare (rate, 512);
    zel::CompParameters p = hardKnee (-20.0f, 4.0f);
    p.feedback = k.feedback;
    p.attackMs = k.attackMs;
    p.releaseMs = k.releaseMs;
    comp.setParameters (p);

    // 2400 samples (50 ms) at -60 dB sit far under the -20 dB threshold, so the step starts from
    // no reduction.
    const std::size_t quiet = 2400;
    // Twenty attack time constants plus 50 ms. Worked case: a 10 ms attack gives 48000 * 0.25 =
    // 12000 samples.
    const std::size_t loud = static_cast<std::size_t> (rate * (k.attackMs * 0.02 + 0.05));
    // Two release time constants plus 100 samples. Worked case: a 100 ms release gives 9700
    // samples.
    const std::size_t tail = static_cast<std::size_t> (rate * k.releaseMs * 0.002) + 100;
    const float low = static_cast<float> (zeltest::fromDb (-60.0));
    Signal in = zeltest::concatenate (zeltest::concatenate (zeltest::dc (quiet, low), zeltest::dc (loud, 1.0f)),
                                      zeltest::dc (tail, low));
    const Signal out = runMono (comp, in, 64);

    // 0 dB is 20 dB over -20 dB, and ratio 4 gives 0.75 * 20 = 15 dB. The assert stops the timing
    // checks from measuring against a wrong target.
    const double final = reductionAt (in, out, quiet + loud - 1);
    ASSERT_NEAR (final, 15.0, 0.02);

    // Counts from 1 at the first sample, so a mark met on the step's own sample reads 1. A mark
    // never met returns -1, which fails the lower bounds below.
    auto samplesUntil = [&] (std::size_t from, std::size_t to, const std::function<bool (double)>& reached)
    {
        for (std::size_t i = from; i < to; ++i)
            if (reached (reductionAt (in, out, i)))
                return static_cast<double> (i - from + 1);
        return -1.0;
    };

    // Target 15 * 0.632, about 9.48 dB, for the attack; for the release, 15 * 0.368, about 5.52
    // dB.
    const double attack = samplesUntil (quiet, quiet + loud, [&] (double r) { return r >= final * (1.0 - std::exp (-1.0)); });
    const double release = samplesUntil (quiet + loud, in.size(), [&] (double r) { return r <= final * std::exp (-1.0); });
    // Worked case: a 1 ms attack is 48 samples and a 0.1 ms attack is 4.8.
    const double attackMark = k.attackMs * 0.001 * rate;
    const double releaseMark = k.releaseMs * 0.001 * rate;
    // Counted in whole samples, so a mark is met up to one sample after the
    // exact time; the feedback loop hears the step one sample later still.
    const double late = k.feedback ? 2.0 : 1.0;
    // For the 0.1 ms attack, feed-forward must hit the mark between 4.75 and 5.85 samples.
    // Feedback may take up to 6.85.
    EXPECT_GE (attack, attackMark * 0.99);
    EXPECT_LE (attack, attackMark * 1.01 + late);
    EXPECT_GE (release, releaseMark * 0.99);
    EXPECT_LE (release, releaseMark * 1.01 + late);
}

INSTANTIATE_TEST_SUITE_P (
    AttackTableAndReleases, CompBallistics,
    ::testing::Values (TimingCase { false, 0.1f, 10.0f }, TimingCase { false, 1.0f, 100.0f }, TimingCase { false, 3.0f, 50.0f },
                       TimingCase { false, 10.0f, 300.0f }, TimingCase { false, 30.0f, 1000.0f },
                       TimingCase { true, 0.1f, 10.0f }, TimingCase { true, 1.0f, 100.0f }, TimingCase { true, 10.0f, 300.0f },
                       TimingCase { true, 30.0f, 1000.0f }),
    [] (const ::testing::TestParamInfo<TimingCase>& caseInfo)
    {
        const TimingCase& c = caseInfo.param;
        // The attack is printed in microseconds so that 0.1 ms survives the int cast as 100.
        return std::string (c.feedback ? "Old" : "New") + "Attack" + std::to_string (static_cast<int> (c.attackMs * 1000.0f))
               + "usRelease" + std::to_string (static_cast<int> (c.releaseMs)) + "ms";
    });

// ---------------------------------------------------------------------------
// Meter and stereo behaviour.

TEST (CompMeter, EqualsTheLargestReductionMeasuredInEachBlock)
{
    for (const bool feedback : { false, true })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.feedback = feedback;
        p.knee = 1;
        // Link 0 keeps the two channels independent, so each block's loudest moment can come from
        // either one.
        p.link = 0.0f;
        // The makeup is passed to largestReductionDb below so the measurement removes it, as
        // reductionAt does.
        p.makeupDb = 6.0f;
        p.attackMs = 3.0f;
        p.releaseMs = 80.0f;
        comp.setParameters (p);

        // Two channels with different, moving levels so the loudest moment
        // and channel change from block to block.
        Channels in { zeltest::sine (220.0, rate, 24000, 0.8), zeltest::sine (3000.0, rate, 24000, 0.3) };
        for (std::size_t i = 0; i < in[0].size(); ++i)
        {
            // Slow 3 Hz and 5 Hz envelopes swing each channel between silence and its full
            // amplitude.
            in[0][i] *= static_cast<float> (0.5 + 0.5 * std::sin (2.0 * zeltest::pi * 3.0 * static_cast<double> (i) / rate));
            in[1][i] *= static_cast<float> (0.5 + 0.5 * std::cos (2.0 * zeltest::pi * 5.0 * static_cast<double> (i) / rate));
        }
        Channels out = in;

        // Blocks of 480 samples (10 ms), 50 in all. The meter is read after each one, so it must
        // reflect only the block just run.
        const std::size_t block = 480;
        double largestSeen = 0.0;
        for (std::size_t pos = 0; pos < in[0].size(); pos += block)
        {
            runBlocks (comp, out, block, pos, pos + block);
            const double measured = zeltest::largestReductionDb (in, out, pos, pos + block, 1e-3f, p.makeupDb);
            EXPECT_NEAR (comp.gainReductionDb(), measured, 0.01) << "block at " << pos;
            largestSeen = std::max (largestSeen, measured);
        }
        // Guards against a pass with too little compression to test anything.
        EXPECT_GT (largestSeen, 6.0);
    }
}

TEST (CompMeter, DryMixPassesTheInputButStillMeters)
{
    zel::CompParameters p = hardKnee (-30.0f, 4.0f);
    zel::ZelComp wet;
    wet.setParameters (p);
    // The dry unit differs from the wet one only in mix 0 and 12 dB makeup. Equal meters below
    // show that neither reaches the detector.
    p.mix = 0.0f;
    p.makeupDb = 12.0f;
    zel::ZelComp dry;
    dry.setParameters (p);

    Signal in = zeltest::sine (500.0, rate, 4800, 0.7);
    in[100] = nan;
    in[200] = 50.0f;
    Signal expected = in;
    // Even the dry path replaces NaN with 0 and clamps out-of-range samples to 32.
    expected[100] = 0.0f;
    expected[200] = 32.0f;

    EXPECT_EQ (runMono (dry, in), expected);
    runMono (wet, in);
    EXPECT_GT (dry.gainReductionDb(), 10.0f);
    EXPECT_EQ (dry.gainReductionDb(), wet.gainReductionDb());
}

TEST (CompMeter, MixBlendsTheDryInputWithTheMadeUpWet)
{
    // Settled on a DC level 12 dB over a 4:1 hard knee: the wet path is 9 dB
    // down plus the makeup, and the mix blends it linearly with the dry input.
    for (const float mixAmount : { 0.25f, 0.5f, 0.75f })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.makeupDb = 6.0f;
        p.mix = mixAmount;
        comp.setParameters (p);
        // -18 dB is 12 dB over -30 dB, so the reduction is 9 dB. The wet gain is 6 - 9 = -3 dB,
        // about 0.708, and at mix 0.5 the expected ratio is 0.5 + 0.354 = 0.854.
        const Signal in = zeltest::dc (9600, static_cast<float> (zeltest::fromDb (-18.0)));
        const Signal out = runMono (comp, in);
        const double wet = zeltest::fromDb (6.0 - 9.0);
        EXPECT_NEAR (out.back() / in.back(), 1.0 - mixAmount + mixAmount * wet, 1e-4) << "mix " << mixAmount;
        EXPECT_NEAR (comp.gainReductionDb(), 9.0f, 0.01f) << "mix " << mixAmount;
    }
}

TEST (CompStereo, LinkSharesTheLoudestChannelsReduction)
{
    for (const float link : { 0.0f, 0.5f, 1.0f })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.link = link;
        comp.setParameters (p);
        // Loud is 24 dB over, so it settles at 0.75 * 24 = 18 dB for every link value. Link only
        // pulls the quiet channel's detector up.
        const float loudLevel = static_cast<float> (zeltest::fromDb (-6.0));
        const float quietLevel = static_cast<float> (zeltest::fromDb (-42.0));
        Channels in { zeltest::dc (9600, loudLevel), zeltest::dc (9600, quietLevel) };
        Channels out = in;
        runBlocks (comp, out, 512);

        const std::size_t last = in[0].size() - 1;
        EXPECT_NEAR (reductionAt (in[0], out[0], last), 18.0, 0.02) << "link " << link;
        // The quiet channel's detector is pulled toward the loud one in dB-linear blend.
        const double blended = zeltest::toDb (quietLevel + (loudLevel - quietLevel) * link);
        EXPECT_NEAR (reductionAt (in[1], out[1], last), 0.75 * std::max (0.0, blended + 30.0), 0.02) << "link " << link;
    }
}

// ---------------------------------------------------------------------------
// Smoothing and lifecycle.

TEST (CompLifecycle, FreshSettingsApplyAtOnceAndLaterChangesGlide)
{
    // The 0.01 input (-40 dB) never reaches a 0 dB threshold, so only the makeup shapes the
    // output.
    zel::CompParameters p = hardKnee (0.0f, 4.0f);  // nothing reaches the threshold
    const Signal in = zeltest::dc (4800, 0.01f);

    zel::ZelComp comp;
    comp.prepare (rate, 512);
    p.makeupDb = 12.0f;
    comp.setParameters (p);
    Signal out = runMono (comp, in);
    // The very first sample already carries the full 12 dB: the first settings after prepare skip
    // the glide.
    EXPECT_NEAR (zeltest::toDb (out[0] / in[0]), 12.0, 1e-3);

    // A change while running glides over about 5 ms.
    p.makeupDb = 0.0f;
    comp.setParameters (p);
    out = runMono (comp, in);
    EXPECT_GT (zeltest::toDb (out[0] / in[0]), 11.9);
    // Sample 240 is 5 ms in. A glide exponential in dB with a 5 ms constant leaves 12 * e^-1,
    // about 4.41 dB.
    EXPECT_NEAR (zeltest::toDb (out[240] / in[240]), 12.0 * std::exp (-1.0), 0.1);
    // 4800 samples is about twenty glide constants, so the old makeup is gone.
    EXPECT_NEAR (zeltest::toDb (out.back() / in.back()), 0.0, 1e-3);

    // After a reset the next settings apply at once again.
    comp.reset();
    p.makeupDb = -6.0f;
    comp.setParameters (p);
    out = runMono (comp, in);
    EXPECT_NEAR (zeltest::toDb (out[0] / in[0]), -6.0, 1e-3);
}

TEST (CompLifecycle, DisabledSanitisesFreezesAndReadsZero)
{
    zel::ZelComp comp;
    zel::CompParameters p = hardKnee (-30.0f, 4.0f);
    comp.setParameters (p);
    // 0.5 is about -6 dB, 24 dB over -30 dB, so it settles toward 18 dB. The assert only needs a
    // clear reduction held.
    runMono (comp, zeltest::dc (2400, 0.5f));
    const float before = comp.gainReductionDb();
    ASSERT_GT (before, 10.0f);

    p.enabled = false;
    comp.setParameters (p);
    Signal in = zeltest::sine (300.0, rate, 480, 0.5);
    in[3] = inf;
    in[4] = -100.0f;
    in[5] = nan;
    Signal expected = in;
    // While disabled the unit only sanitises: infinities and NaN become 0 and large values clamp
    // to ±32. The meter reads zero.
    expected[3] = 0.0f;
    expected[4] = -32.0f;
    expected[5] = 0.0f;
    EXPECT_EQ (runMono (comp, in), expected);
    EXPECT_EQ (comp.gainReductionDb(), 0.0f);

    // Enabled again, it resumes from the reduction it held.
    p.enabled = true;
    comp.setParameters (p);
    // A single sample is enough to read back the held reduction, so it must not have decayed while
    // the unit was disabled.
    runMono (comp, zeltest::dc (1, 0.5f));
    EXPECT_NEAR (comp.gainReductionDb(), before, 0.01);
}

TEST (CompLifecycle, OnlyTheFirstEightChannelsAndNoNullOnesAreTouched)
{
    zel::ZelComp comp;
    comp.setParameters (hardKnee (-30.0f, 4.0f));
    // Ten channels of 0.5 DC. Channel 2 is null and channels 8 and 9 lie past the eight that are
    // processed.
    Channels chans (10, zeltest::dc (256, 0.5f));
    std::vector<float*> ptrs;
    for (auto& c : chans)
        ptrs.push_back (c.data());
    ptrs[2] = nullptr;
    comp.process (ptrs.data(), 10, 256);
    for (int c : { 0, 1, 3, 7 })
        EXPECT_LT (chans[static_cast<std::size_t> (c)].back(), 0.45f) << "channel " << c;
    for (int c : { 2, 8, 9 })
        EXPECT_EQ (chans[static_cast<std::size_t> (c)], zeltest::dc (256, 0.5f)) << "channel " << c;

    // A null channel array, zero samples and a negative channel count carry no expectations. These
    // calls need only return.
    comp.process (nullptr, 2, 256);
    comp.process (ptrs.data(), 2, 0);
    comp.process (ptrs.data(), -3, 16);
}

// ---------------------------------------------------------------------------
// Robustness.

Channels testMaterial()
{
    Signal voice = zeltest::harmonicTone (180.0, rate, 12000, 10, 0.6);
    const Signal noise = zeltest::whiteNoise (12000, 0.2, 7);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<float> ((voice[i] + noise[i]) * (0.2 + 0.8 * std::fabs (std::sin (zeltest::pi * 4.0 * static_cast<double> (i) / rate))));
    Signal right = voice;
    // Rotating by 333 samples gives the right channel the same material out of step with the left.
    std::rotate (right.begin(), right.begin() + 333, right.end());
    return { voice, right };
}

TEST (CompRobustness, BadSamplesComeOutFiniteAndLimited)
{
    for (const bool feedback : { false, true })
    {
        zel::ZelComp comp;
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.feedback = feedback;
        // 36 dB of makeup with the shortest attack pushes any bad sample that slips through well
        // past the limits checked below.
        p.makeupDb = 36.0f;
        p.attackMs = 0.01f;
        comp.setParameters (p);
        Signal in = zeltest::sine (1000.0, rate, 4800, 0.5);
        const float bad[] = { nan, inf, -inf, 1e30f, -1e30f, 1e-39f, 33.0f, -std::numeric_limits<float>::max() };
        for (std::size_t i = 0; i < std::size (bad); ++i)
            in[100 + 7 * i] = bad[i];
        const Signal out = runMono (comp, in);
        EXPECT_TRUE (zeltest::allFinite (out));
        EXPECT_LE (zeltest::peak (out), 32.0);
        EXPECT_LE (comp.gainReductionDb(), 72.0f);
        EXPECT_GE (comp.gainReductionDb(), 0.0f);
        // The state recovers: a quiet tone afterwards is compressed normally.
        const Signal after = runMono (comp, zeltest::sine (1000.0, rate, 9600, 0.01));
        EXPECT_TRUE (zeltest::allFinite (after));
        // The 0.01 tone is under the threshold, so it should get the full 36 dB makeup. The 0.07
        // bound asks for at least 20 dB of gain over its RMS, which a stuck or NaN state would not
        // give.
        EXPECT_GT (zeltest::rms (after, 4800), 0.01 * 0.7 * 10.0);
    }
}

TEST (CompRobustness, BadRatesAndNoPrepareRunAt48k)
{
    auto render = [] (zel::ZelComp& comp)
    {
        zel::CompParameters p = hardKnee (-30.0f, 4.0f);
        p.attackMs = 5.0f;
        // Thrust 2 and a 5 ms attack make the emphasis filters and envelope depend on the rate, so
        // any rate difference shows in the output.
        p.thrust = 2;
        comp.setParameters (p);
        Channels chans = testMaterial();
        runBlocks (comp, chans, 256);
        return chans;
    };

    zel::ZelComp reference;
    reference.prepare (48000.0, 256);
    const Channels expected = render (reference);

    zel::ZelComp unprepared;
    EXPECT_EQ (render (unprepared), expected) << "before prepare";
    // Each bad rate must render bit-identical to the 48 kHz reference.
    for (const double bad : { 0.0, -44100.0, 7999.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity() })
    {
        zel::ZelComp comp;
        comp.prepare (bad, 256);
        EXPECT_EQ (render (comp), expected) << "rate " << bad;
    }

    // A real different rate does change the timing.
    zel::ZelComp other;
    other.prepare (96000.0, 256);
    // A valid 96 kHz rate must differ, showing that the match above is not prepare being ignored.
    EXPECT_NE (render (other), expected);
}

} // namespace

namespace zeltest
{
// Supplies the shared contract suite with block-size renders and bad-parameter cases for the
// compressor.
template <>
struct UnitContract<zel::ZelComp> : UnitContractDefaults
{
    using Parameters = zel::CompParameters;

    // Feed-forward and feedback, with every setting gliding from a to b.
    static constexpr std::size_t blockVariants = 2;
    // Variant 0 is feed-forward and variant 1 feedback. a and b differ in threshold, ratio,
    // makeup, mix and thrust, so the change glides several values at once with knee 2 and partial
    // link.
    static Channels renderInBlocks (std::size_t variant, std::size_t block)
    {
        zel::CompParameters a = hardKnee (-28.0f, 6.0f);
        a.feedback = variant == 1;
        a.thrust = 2;
        a.knee = 2;
        a.link = 0.6f;
        a.makeupDb = 4.0f;
        a.mix = 0.8f;
        zel::CompParameters b = a;
        b.thresholdDb = -12.0f;
        b.ratio = 10.0f;
        b.makeupDb = -3.0f;
        b.mix = 0.5f;
        b.thrust = 1;
        return renderChannelsWithChange<zel::ZelComp> (a, b, testMaterial(), block, 5000, rate);
    }

    static Parameters badBase()
    {
        zel::CompParameters base = hardKnee (-30.0f, 3.0f);
        base.thrust = 1;
        return base;
    }

    static std::vector<ParameterCase<Parameters>> badCases()
    {
        // Each case names a bad value, sets it, and sets the value it must behave as. NaN or
        // infinite settings fall back to the CompParameters default. Out-of-range ones clamp:
        // threshold to -80, ratio to 1 or 100, attack to 0.01, release to 1, knee and thrust to
        // 0..2, makeup to 36, mix to 1, link to 0.
        return {
            { "threshold NaN", [] (auto& p) { p.thresholdDb = nan; }, [] (auto& p) { p.thresholdDb = Parameters {}.thresholdDb; } },
            { "threshold low", [] (auto& p) { p.thresholdDb = -500.0f; }, [] (auto& p) { p.thresholdDb = -80.0f; } },
            { "ratio inf", [] (auto& p) { p.ratio = inf; }, [] (auto& p) { p.ratio = Parameters {}.ratio; } },
            { "ratio huge", [] (auto& p) { p.ratio = 1000.0f; }, [] (auto& p) { p.ratio = 100.0f; } },
            { "ratio below 1", [] (auto& p) { p.ratio = 0.0f; }, [] (auto& p) { p.ratio = 1.0f; } },
            { "attack negative", [] (auto& p) { p.attackMs = -5.0f; }, [] (auto& p) { p.attackMs = 0.01f; } },
            { "attack NaN", [] (auto& p) { p.attackMs = nan; }, [] (auto& p) { p.attackMs = Parameters {}.attackMs; } },
            { "release zero", [] (auto& p) { p.releaseMs = 0.0f; }, [] (auto& p) { p.releaseMs = 1.0f; } },
            { "release -inf", [] (auto& p) { p.releaseMs = -inf; }, [] (auto& p) { p.releaseMs = Parameters {}.releaseMs; } },
            { "knee 7", [] (auto& p) { p.knee = 7; }, [] (auto& p) { p.knee = 2; } },
            { "knee -3", [] (auto& p) { p.knee = -3; }, [] (auto& p) { p.knee = 0; } },
            { "makeup huge", [] (auto& p) { p.makeupDb = 100.0f; }, [] (auto& p) { p.makeupDb = 36.0f; } },
            { "makeup NaN", [] (auto& p) { p.makeupDb = nan; }, [] (auto& p) { p.makeupDb = Parameters {}.makeupDb; } },
            { "mix 2", [] (auto& p) { p.mix = 2.0f; }, [] (auto& p) { p.mix = 1.0f; } },
            { "mix NaN", [] (auto& p) { p.mix = nan; }, [] (auto& p) { p.mix = Parameters {}.mix; } },
            { "thrust 9", [] (auto& p) { p.thrust = 9; }, [] (auto& p) { p.thrust = 2; } },
            { "thrust -1", [] (auto& p) { p.thrust = -1; }, [] (auto& p) { p.thrust = 0; } },
            { "link NaN", [] (auto& p) { p.link = nan; }, [] (auto& p) { p.link = Parameters {}.link; } },
            { "link -1", [] (auto& p) { p.link = -1.0f; }, [] (auto& p) { p.link = 0.0f; } },
        };
    }

    // Set while running, so smoothing toward the bad value is covered.
    static Channels renderWith (const Parameters& p)
    {
        // Starts at threshold -30 dB, ratio 3, and changes to p while running, in 512-sample
        // blocks.
        return renderChannelsWithChange<zel::ZelComp> (hardKnee (-30.0f, 3.0f), p, testMaterial(), 512, 2000, rate);
    }
};

// Registers the typed contract suite for ZelComp under the name Comp.
INSTANTIATE_TYPED_TEST_SUITE_P (Comp, UnitContractTest, zel::ZelComp);
} // namespace zeltest
