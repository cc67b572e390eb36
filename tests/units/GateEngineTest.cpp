/*
 * Tests zel::GateEngine by driving it through prepare, setParameters and reset (the `start`
 * helper), then process in fixed-size blocks (the `run` helper). Each test then compares the
 * output, delayed by the reported latency, with the input, or reads the published levels and the
 * open state. Most cases start from `plainGate` and change only the settings under test, so the
 * expected gains follow from the expander law: (level − threshold) × (ratio − 1), floored at
 * −range. The UnitContract specialisation at the end feeds the gate to the shared typed suite: a
 * block-size render, bad-parameter pairs and a reference render.
 */
#include "GateEngine/GateEngine.h"
#include "UnitContract.h"
#include "kit/TestKit.h"
#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using zeltest::Signal;

namespace
{
// Runs the gate over `channels` in blocks of `block` samples. `key` holds the
// sidechain channels (empty: no sidechain; a null entry: a null pointer).
void run (zel::GateEngine& gate, std::vector<Signal>& channels,
          const std::vector<const Signal*>& key = {}, std::size_t block = 512)
{
    // Every channel is taken to be as long as channel 0; shorter channels would be read past their
    // end.
    const std::size_t n = channels[0].size();
    // The last block is whatever remains. For example, 1000 samples in blocks of 512 run as 512
    // and then 488.
    for (std::size_t start = 0; start < n; start += block)
    {
        const int length = (int) std::min (block, n - start);
        // The channel and key pointer arrays are rebuilt for each block, offset by `start`, so the
        // gate sees a plain contiguous block each call.
        std::vector<float*> io;
        for (auto& c : channels)
            io.push_back (c.data() + start);
        std::vector<const float*> sc;
        for (const Signal* k : key)
            sc.push_back (k != nullptr ? k->data() + start : nullptr);
        // An empty `key` passes a null key array, meaning no sidechain at all. That differs from a
        // non-empty list whose entries are null, which still passes a key count.
        gate.process (io.data(), (int) io.size(), length, key.empty() ? nullptr : sc.data(), (int) sc.size());
    }
}

// A gate with a plain key (no filters), hard knee, no hold or hysteresis and
// a near-brickwall ratio: the tests change only what they examine.
zel::GateParameters plainGate()
{
    zel::GateParameters p;
    // With a −40 dB threshold and ratio 100, a −60 dB input asks for 20 × 99 dB of cut. The 80 dB
    // range then caps it, which is why closed gates throughout sit at −80 dB.
    p.thresholdDb = -40.0f;
    p.hysteresisDb = 0.0f;
    p.rangeDb = 80.0f;
    p.ratio = 100.0f;
    p.attackMs = 0.1f;
    p.holdMs = 0.0f;
    // A 0.1 ms attack and 1 ms release let the gain settle within a few hundred samples, so
    // steady-state checks at a signal's last sample are meaningful.
    p.releaseMs = 1.0f;
    p.kneeDb = 0.0f;
    p.lookaheadMs = 0.0f;
    p.highpassHz = 0.0f;
    // At 48 kHz, 24000 Hz is at or above 0.49 × rate, the point from which the key low-pass is off
    // (see the key filter test).
    p.lowpassHz = 24000.0f;
    return p;
}

void start (zel::GateEngine& gate, const zel::GateParameters& p, double rate = 48000.0)
{
    // 512 is also `run`'s default block length.
    gate.prepare (rate, 512);
    gate.setParameters (p);
    // The reset comes after setParameters, so each test starts from cleared state under its own
    // settings.
    gate.reset();
}

// Gain in dB that the gate applied at output sample n (input delayed by the latency).
double gainDbAt (const Signal& in, const Signal& out, std::size_t n, int latency)
{
    // Pairs output sample n with input sample n − latency. This needs n ≥ latency and a non-zero
    // input sample there; a zero input would give an infinite dB value.
    return zeltest::toDb (std::abs (out[n]) / std::abs (in[n - (std::size_t) latency]));
}

// Concatenates constant runs; for example {{3, 0.5}, {2, 0.1}} gives 0.5, 0.5, 0.5, 0.1, 0.1.
Signal steps (std::initializer_list<std::pair<std::size_t, float>> parts)
{
    Signal s;
    for (const auto& [length, value] : parts)
        s.insert (s.end(), length, value);
    return s;
}
} // namespace

TEST (GateEngine, LatencyIsTwentyMillisecondsWhateverTheLookaheadOrMode)
{
    enum Mode { openGate, disabled, listening };
    for (double rate : { 44100.0, 48000.0 })
        for (float lookahead : { 0.0f, 3.0f, 20.0f })
            for (Mode mode : { openGate, disabled, listening })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, lookahead " << lookahead << " ms, mode " << mode);
                auto p = plainGate();
                p.lookaheadMs = lookahead;
                p.ratio = 1.0f;  // never attenuates
                p.enabled = mode != disabled;
                p.listen = mode == listening;
                zel::GateEngine gate;
                start (gate, p, rate);

                // 20 ms of the rate: 0.02 × 48000 = 960 and 0.02 × 44100 = 882. Lookahead, bypass
                // and listen must not change it.
                const int expected = rate == 48000.0 ? 960 : 882;
                EXPECT_EQ (gate.latencySamples(), expected);

                // With ratio 1, key gain 0 dB and both key filters off, the audio path and the
                // listened key both equal the input. So every mode must return the input as a pure
                // delay.
                const Signal in = zeltest::whiteNoise (4000, 0.5, 7);
                std::vector<Signal> io { in };
                run (gate, io);
                // The cross-correlation search covers lags up to 1200 samples, past both expected
                // latencies.
                EXPECT_EQ (zeltest::bestLag (in, io[0], 1200), expected);
                // `worst` starts as the peak of the first `expected` output samples, which must be
                // silence. After that it gathers the largest difference from the delayed input.
                double worst = zeltest::peak (io[0], 0, (std::size_t) expected);
                for (std::size_t i = (std::size_t) expected; i < in.size(); ++i)
                    worst = std::max (worst, (double) std::abs (io[0][i] - in[i - (std::size_t) expected]));
                EXPECT_LT (worst, 1.0e-6);
            }
}

TEST (GateEngine, LookaheadOpensTheGateBeforeTheBurstReachesTheOutput)
{
    struct Case { float lookaheadMs, attackMs; };
    const Case cases[] = { { 0.0f, 1.0f }, { 3.0f, 1.0f }, { 1.0f, 0.1f }, { 10.0f, 5.0f }, { 20.0f, 2.0f } };
    // 4800 samples, 100 ms at 48 kHz, of silence before the burst, long enough for the gate to
    // settle closed.
    const std::size_t onset = 4800;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lookahead " << c.lookaheadMs << " ms, attack " << c.attackMs << " ms");
        auto p = plainGate();
        p.lookaheadMs = c.lookaheadMs;
        p.attackMs = c.attackMs;
        zel::GateEngine gate;
        start (gate, p);

        // A cosine burst starts at full height, so its first sample is measurable.
        Signal in (onset, 0.0f);
        // A phase of π/2 makes the sine a cosine, whose first sample is at full height, so the
        // gain can be read from it.
        const Signal burst = zeltest::sine (1000.0, 48000.0, 4800, 0.5, zeltest::pi / 2);
        in.insert (in.end(), burst.begin(), burst.end());
        std::vector<Signal> io { in };
        run (gate, io);

        // Closed at -80 dB, the gain rises as a one-pole in dB from the moment
        // the detector sees the burst: lookahead + 1 samples before it arrives.
        const int latency = gate.latencySamples();
        // For example, 3 ms of lookahead gives round(144) + 1 = 145 samples. With a 1 ms
        // (48-sample) attack that predicts −80 × e^(−145/48) ≈ −3.9 dB when the burst reaches the
        // output.
        const double aheadSamples = std::round (c.lookaheadMs * 48.0) + 1.0;
        const double expected = -80.0 * std::exp (-aheadSamples / (c.attackMs * 48.0));
        const double measured = gainDbAt (in, io[0], onset + (std::size_t) latency, latency);
        EXPECT_NEAR (measured, expected, 0.05);
        // Applies only when the lookahead spans at least five attack time constants. For 20 ms and
        // 2 ms that is 961 / 96 ≈ 10 constants, leaving −80 × e^−10 ≈ −0.004 dB.
        if (c.lookaheadMs >= 5.0f * c.attackMs)
        {
            EXPECT_GT (measured, -0.1) << "the gate must already be open when the burst arrives";
        }
        // Everything the gate emits before the burst reaches the output must be silence.
        EXPECT_LT (zeltest::peak (io[0], 0, onset + (std::size_t) latency), 1.0e-6) << "nothing before the burst";
    }
}

TEST (GateEngine, StaticExpanderLaw)
{
    struct Case { float thresholdDb, ratio, rangeDb, kneeDb, levelDb; double expectedGainDb; };
    const Case cases[] = {
        { -30, 2, 80, 0, -40, -10.0 },
        { -30, 4, 80, 0, -50, -60.0 },
        { -30, 8, 40, 0, -50, -40.0 },     // limited by the range
        { -30, 1, 80, 0, -60, 0.0 },       // ratio 1 never attenuates
        { -30, 8, 0, 0, -60, 0.0 },        // range 0 never attenuates
        { -30, 2, 80, 0, -20, 0.0 },       // above the threshold: open
        { -30, 2, 80, 6, -30.5, -(3.5 * 3.5) / 12.0 },  // inside the soft knee
        { -30, 2, 80, 6, -33, -3.0 },      // at the knee's lower edge
        { -30, 3, 80, 12, -40, -20.0 },    // below the knee
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "threshold " << c.thresholdDb << " ratio " << c.ratio << " range " << c.rangeDb
                                         << " knee " << c.kneeDb << " level " << c.levelDb);
        auto p = plainGate();
        p.thresholdDb = c.thresholdDb;
        p.ratio = c.ratio;
        p.rangeDb = c.rangeDb;
        p.kneeDb = c.kneeDb;
        zel::GateEngine gate;
        start (gate, p);

        // 9600 samples of DC, 200 ms, leave the gate well settled before the last sample is
        // measured.
        const Signal in = zeltest::dc (9600, (float) zeltest::fromDb (c.levelDb));
        std::vector<Signal> io { in };
        run (gate, io);
        EXPECT_NEAR (gainDbAt (in, io[0], in.size() - 1, gate.latencySamples()), c.expectedGainDb, 0.02);
        // reductionDb is published as a positive number of dB, the negation of the applied gain.
        EXPECT_NEAR (gate.reductionDb(), -c.expectedGainDb, 0.02);
    }
}

TEST (GateEngine, DetectorChoiceReadsPeakOrRms)
{
    // A sine of peak -20 dBFS reads -20 dB on the peak detector and -23 dB on
    // the RMS detector; the threshold sits between them.
    struct Case { int detector; double expectedGainDb; };
    // Detector 1 is RMS: about −23 dB, 1.5 dB under the −21.5 dB threshold, for about −1.5 dB at
    // ratio 2. Detectors 2 and −1 act as the peak detector, 0.
    const Case cases[] = { { 0, 0.0 }, { 1, -1.49 }, { 2, 0.0 }, { -1, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "detector " << c.detector);
        auto p = plainGate();
        p.detector = c.detector;
        p.thresholdDb = -21.5f;
        p.ratio = 2.0f;
        p.attackMs = 1.0f;
        p.releaseMs = 5.0f;
        zel::GateEngine gate;
        start (gate, p);
        const Signal in = zeltest::sine (1000.0, 48000.0, 24000, 0.1);
        std::vector<Signal> io { in };
        run (gate, io);
        const std::size_t latency = (std::size_t) gate.latencySamples();
        // Tone amplitudes are compared over output samples 14400 to 24000, after the gate has
        // settled, against the input window shifted back by the latency.
        const double measured = zeltest::toDb (zeltest::toneAmplitude (io[0], 1000.0, 48000.0, 14400, 24000))
                                - zeltest::toDb (zeltest::toneAmplitude (in, 1000.0, 48000.0, 14400 - latency, 24000 - latency));
        EXPECT_NEAR (measured, c.expectedGainDb, 0.1);
    }
}

TEST (GateEngine, AttackHoldAndReleaseTimes)
{
    struct Case { float attackMs, holdMs, releaseMs; };
    const Case cases[] = { { 1.0f, 0.0f, 50.0f }, { 5.0f, 30.0f, 120.0f }, { 0.5f, 100.0f, 20.0f } };
    // −80 × e^−1 ≈ −29.4 dB, and below it −80 × (1 − e^−1) ≈ −50.6 dB: one time constant each way.
    const double openTarget = -80.0 * std::exp (-1.0);        // one attack time constant from -80 dB
    const double closedTarget = -80.0 * (1.0 - std::exp (-1.0));  // one release time constant from 0 dB

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attackMs << " hold " << c.holdMs << " release " << c.releaseMs);
        auto p = plainGate();
        p.attackMs = c.attackMs;
        p.holdMs = c.holdMs;
        p.releaseMs = c.releaseMs;
        p.hysteresisDb = 6.0f;
        zel::GateEngine gate;
        start (gate, p);

        // 10 ms at -60 dB, a -6 dB step for 100 ms, then -60 dB again.
        const std::size_t loud = 480, quiet = 480 + 4800;
        // 480 samples at −60 dB, 4800 at about −6 dB, then one second back at −60 dB.
        const Signal in = steps ({ { loud, 0.001f }, { 4800, 0.5f }, { 48000, 0.001f } });
        std::vector<Signal> io { in };
        run (gate, io);
        const int latency = gate.latencySamples();
        // `n` counts in input time; the latency is added so the matching output sample is read.
        auto gainAt = [&] (std::size_t n) { return gainDbAt (in, io[0], n + (std::size_t) latency, latency); };

        // Attack: the gate opens on the step (no lookahead) and the gain
        // covers 1 - 1/e of its way from -80 dB within the attack time.
        std::size_t n = loud;
        while (gainAt (n) < openTarget) ++n;
        // The +1 counts the step's first sample; the tolerance is one sample plus 1%. For example,
        // a 5 ms attack expects 240 ± 3.4 samples.
        EXPECT_NEAR ((double) (n - loud) + 1.0, c.attackMs * 48.0, 1.0 + 0.01 * c.attackMs * 48.0);

        // The peak follower (10 ms) needs 46 ms to fall 40 dB to the
        // hysteresis point; the hold adds its own time before closing.
        n = quiet;
        while (gainAt (n) > -1.0e-4) ++n;
        const double closeMs = (double) (n - quiet) / 48.0;
        EXPECT_NEAR (closeMs, 46.05 + c.holdMs, 0.05);

        const std::size_t closed = n;
        while (gainAt (n) > closedTarget) ++n;
        // Release is timed from the sample where closing began, not from the end of the loud step.
        EXPECT_NEAR ((double) (n - closed) + 1.0, c.releaseMs * 48.0, 1.0 + 0.01 * c.releaseMs * 48.0);
    }
}

TEST (GateEngine, LongReleaseReachesFullRangeAtHighRates)
{
    // 8 release time constants leave 80 dB x e^-8 = 0.03 dB to go.
    auto p = plainGate();
    p.releaseMs = 500.0f;
    p.rangeDb = 80.0f;
    zel::GateEngine gate;
    start (gate, p, 384000.0);
    // 0.1 s open, then 4 s, eight 500 ms release constants, at −60 dB.
    const std::size_t open = 38400, closing = 4 * 384000;
    const Signal in = steps ({ { open, 0.5f }, { closing, 0.001f } });
    std::vector<Signal> io { in };
    run (gate, io);
    // −80 + 80 × e^−8 ≈ −79.97 dB.
    EXPECT_NEAR (gainDbAt (in, io[0], in.size() - 1, gate.latencySamples()), -80.0 + 80.0 * std::exp (-8.0), 0.05);
}

TEST (GateEngine, NoiseFloorAndAdaptiveThresholdFollowTheirTimeConstants)
{
    struct Case
    {
        const char* name;
        bool learn, adaptive;
        float marginDb, levelDb;
        double seconds, expectedNoiseDb;
        bool expectOpen;
        double rate = 48000.0;
    };
    const double e = std::exp (1.0);
    // The floor starts at −70 dB. Learning tracks the level with a 1 s constant: 20 dB from −50
    // after 1 s leaves 20 / e. A closed gate that is not learning rises with a 5 s constant and
    // falls with a 0.5 s one; an open one holds the floor still. The −200 dB case settles toward
    // −100 (a 30 dB gap), the −6 dB one with a 36 dB margin pushes the threshold past 0, and the
    // high-rate cases check the constants are in seconds, not samples.
    const Case cases[] = {
        { "learning, 1 s constant", true, true, 12, -50, 1.0, -50.0 - 20.0 / e, false },
        { "closed, rises over 5 s", false, false, 12, -50, 1.0, -50.0 - 20.0 * std::exp (-0.2), false },
        { "closed, falls over 0.5 s", false, false, 12, -90, 0.5, -90.0 + 20.0 / e, false },
        { "learning while open", true, false, 12, -20, 1.0, -20.0 - 50.0 / e, true },
        { "frozen while open", false, false, 12, -20, 1.0, -70.0, true },
        { "threshold kept above -90", true, true, 0, -200, 3.0, -100.0 + 30.0 * std::exp (-3.0), false },
        { "threshold kept at or below 0", true, true, 36, -6, 3.0, -6.0 - 64.0 * std::exp (-3.0), false },
        { "rises over 5 s at 192 kHz", false, false, 12, -50, 1.0, -50.0 - 20.0 * std::exp (-0.2), false, 192000.0 },
        { "learning at 384 kHz", true, false, 12, -50, 4.0, -50.0 - 20.0 * std::exp (-4.0), false, 384000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = plainGate();
        p.learn = c.learn;
        p.adaptive = c.adaptive;
        p.noiseMarginDb = c.marginDb;
        p.lookaheadMs = 20.0f;  // the detector sees the newest input from the start
        zel::GateEngine gate;
        start (gate, p, c.rate);
        // Before any audio the floor reads −70 dB, so an adaptive threshold is margin − 70 and a
        // fixed one is the −40 dB setting.
        EXPECT_FLOAT_EQ (gate.noiseFloorDb(), -70.0f);
        EXPECT_FLOAT_EQ (gate.effectiveThresholdDb(), c.adaptive ? c.marginDb - 70.0f : -40.0f);

        // DC for `seconds` at the case's rate.
        std::vector<Signal> io { zeltest::dc ((std::size_t) (c.seconds * c.rate), (float) zeltest::fromDb (c.levelDb)) };
        run (gate, io);
        EXPECT_NEAR (gate.noiseFloorDb(), c.expectedNoiseDb, 0.05);
        // The adaptive threshold is the floor plus the margin, clamped to [−90, 0] dB.
        const double expectedThreshold = c.adaptive ? std::clamp (c.expectedNoiseDb + c.marginDb, -90.0, 0.0) : -40.0;
        EXPECT_NEAR (gate.effectiveThresholdDb(), expectedThreshold, 0.05);
        // Only the −20 dB cases rise above their threshold. The adaptive −50 dB cases stay under a
        // threshold near −45 dB.
        EXPECT_EQ (gate.isOpen(), c.expectOpen);
    }
}

TEST (GateEngine, AdaptiveThresholdGatesRelativeToTheLearnedFloor)
{
    // A floor of -50 dB learned for 10 s with a 12 dB margin puts the
    // threshold near -38 dB: -45 dB stays gated, -30 dB opens.
    for (float levelDb : { -45.0f, -30.0f })
    {
        auto p = plainGate();
        p.adaptive = true;
        p.learn = true;
        p.noiseMarginDb = 12.0f;
        zel::GateEngine gate;
        start (gate, p);
        // 480000 samples, 10 s at 48 kHz, of about −50 dB. That is ten learning constants, leaving
        // about 20 × e^−10 dB to go.
        std::vector<Signal> io { zeltest::dc (480000, 0.00316228f) };
        run (gate, io);
        // Learning is switched off so the −45 dB and −30 dB test levels cannot move the learned
        // floor.
        p.learn = false;
        gate.setParameters (p);
        EXPECT_NEAR (gate.effectiveThresholdDb(), -38.0, 0.01);

        const Signal in = zeltest::dc (4800, (float) zeltest::fromDb (levelDb));
        io = { in };
        run (gate, io);
        // Open exactly when the level is above the −38 dB threshold.
        EXPECT_EQ (gate.isOpen(), levelDb > -38.0f) << levelDb;
    }
}

TEST (GateEngine, SidechainKeysTheGate)
{
    const Signal quiet = zeltest::dc (9600, 0.001f);  // -60 dB, below the -40 dB threshold
    const Signal loud = zeltest::dc (9600, 0.5f);
    const Signal soft = zeltest::dc (9600, 0.00316228f);  // -50 dB

    struct Case
    {
        const char* name;
        std::vector<const Signal*> key;
        float link, keyGainDb;
        double expectedLeftDb, expectedRightDb;
    };
    // The audio is −60 dB on both channels, so any opening comes from the key. A mono key keys
    // both channels; unlinked, each channel follows its own key, and linked, the loud key opens
    // both. A null first pointer leaves both closed, as with no sidechain, even though the second
    // key is loud. A null second pointer keys the right channel from its own quiet input. A +20 dB
    // key gain lifts −50 dB to −30 dB, above the threshold.
    const Case cases[] = {
        { "no sidechain", {}, 1.0f, 0.0f, -80.0, -80.0 },
        { "mono sidechain keys both", { &loud }, 0.0f, 0.0f, 0.0, 0.0 },
        { "stereo sidechain, unlinked", { &loud, &quiet }, 0.0f, 0.0f, 0.0, -80.0 },
        { "stereo sidechain, linked", { &loud, &quiet }, 1.0f, 0.0f, 0.0, 0.0 },
        { "null first pointer: internal key", { nullptr, &loud }, 0.0f, 0.0f, -80.0, -80.0 },
        { "null second pointer: own input", { &loud, nullptr }, 0.0f, 0.0f, 0.0, -80.0 },
        { "key gain lifts a soft key", { &soft }, 1.0f, 20.0f, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = plainGate();
        p.stereoLink = c.link;
        p.sidechainGainDb = c.keyGainDb;
        zel::GateEngine gate;
        start (gate, p);
        std::vector<Signal> io { quiet, quiet };
        run (gate, io, c.key);
        const std::size_t last = quiet.size() - 1;
        // The reference is `quiet` because both channels were fed that signal.
        EXPECT_NEAR (gainDbAt (quiet, io[0], last, gate.latencySamples()), c.expectedLeftDb, 0.01);
        EXPECT_NEAR (gainDbAt (quiet, io[1], last, gate.latencySamples()), c.expectedRightDb, 0.01);
    }
}

TEST (GateEngine, StereoLinkAndMonoOpenState)
{
    for (float link : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "link " << link);
        auto p = plainGate();
        p.stereoLink = link;
        p.ratio = 2.0f;
        zel::GateEngine gate;
        start (gate, p);
        const Signal left = zeltest::dc (9600, 0.1f);     // -20 dB, open
        const Signal right = zeltest::dc (9600, 0.001f);  // -60 dB
        std::vector<Signal> io { left, right };
        run (gate, io);
        // The right channel's detector reads its own level pulled toward the
        // louder one by the link; linked at 0.5 it reads about -26 dB and opens.
        const double expectedRight = link == 0.0f ? -20.0 : 0.0;
        EXPECT_NEAR (gainDbAt (right, io[1], right.size() - 1, gate.latencySamples()), expectedRight, 0.01);
        EXPECT_NEAR (gainDbAt (left, io[0], left.size() - 1, gate.latencySamples()), 0.0, 0.01);
        // True even when only the left channel is open (link 0).
        EXPECT_TRUE (gate.isOpen());
    }

    // Only channel 1 open, then a mono call: the open state comes from channel 0 alone.
    auto p = plainGate();
    p.stereoLink = 0.0f;
    zel::GateEngine gate;
    start (gate, p);
    std::vector<Signal> io { zeltest::dc (2000, 0.001f), zeltest::dc (2000, 0.5f) };
    run (gate, io);
    EXPECT_TRUE (gate.isOpen());
    std::vector<Signal> mono { zeltest::dc (16, 0.001f) };
    // Channel 0 was already closed at −60 dB, so 16 mono samples suffice to show that channel 1's
    // open state no longer counts.
    run (gate, mono);
    EXPECT_FALSE (gate.isOpen());
}

TEST (GateEngine, ListenPlaysTheFilteredKeyAlignedWithTheAudio)
{
    auto p = plainGate();
    p.listen = true;
    p.highpassHz = 1000.0f;
    p.sidechainGainDb = 6.0f;
    p.lookaheadMs = 7.0f;
    zel::GateEngine gate;
    start (gate, p);

    // Two tones far below the threshold: a closed gate would mute them.
    const Signal low = zeltest::sine (100.0, 48000.0, 24000, 0.001);
    const Signal high = zeltest::sine (8000.0, 48000.0, 24000, 0.001);
    Signal in (low.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = low[i] + high[i];
    std::vector<Signal> io { in };
    run (gate, io);

    const std::size_t latency = (std::size_t) gate.latencySamples();
    Signal aligned (in.size(), 0.0f);
    // `aligned` is the input delayed by the latency, zeros first, so it lines up with the output.
    std::copy (in.begin(), in.end() - (long) latency, aligned.begin() + (long) latency);
    // Key gain +6 dB; the one-pole high-pass passes 8 kHz within 1 dB and
    // takes 100 Hz down by about 20 dB. (Alignment in listen mode: the latency test.)
    EXPECT_NEAR (zeltest::toneGainDb (aligned, io[0], 8000.0, 48000.0, 4800, 24000), 6.0, 1.0);
    EXPECT_LT (zeltest::toneGainDb (aligned, io[0], 100.0, 48000.0, 4800, 24000), -12.0);
}

TEST (GateEngine, KeyFiltersAreOnePoleHighPassAndLowPass)
{
    // In listen mode with mix 1 the output is the filtered key: its impulse
    // response must be the key gain times a one-pole high-pass (pole at
    // e^(-2 pi fh / rate), fh at most 0.45 x rate) and a one-pole low-pass
    // (off from 0.49 x rate up).
    struct Case { double rate; float highpassHz, lowpassHz, keyGainDb; };
    const Case cases[] = {
        { 48000.0, 0.0f, 24000.0f, 0.0f },     // both off: a plain key
        { 48000.0, 80.0f, 12000.0f, 0.0f },    // the defaults
        { 48000.0, 1000.0f, 2000.0f, -6.0f },
        { 44100.0, 300.0f, 22000.0f, 12.0f },  // low-pass above 0.49 x rate: off
        { 32000.0, 20000.0f, 500.0f, 0.0f },   // high-pass limited to 0.45 x rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, high-pass " << c.highpassHz << ", low-pass " << c.lowpassHz
                                         << ", key gain " << c.keyGainDb);
        auto p = plainGate();
        p.listen = true;
        p.highpassHz = c.highpassHz;
        p.lowpassHz = c.lowpassHz;
        p.sidechainGainDb = c.keyGainDb;
        zel::GateEngine gate;
        start (gate, p, c.rate);

        const std::size_t latency = (std::size_t) gate.latencySamples();
        const float height = 0.25f;
        // A single impulse of height 0.25 at sample 0, followed by 16384 samples for the response
        // to decay.
        std::vector<Signal> io { zeltest::impulse (latency + 16384, 0, height) };
        run (gate, io);
        // The response starts where the impulse reaches the output; dividing by the height makes
        // it a unit impulse response.
        Signal response (io[0].begin() + (long) latency, io[0].end());
        for (auto& x : response)
            x /= height;

        // The high-pass pole is e^(−2π f / rate), with f limited to 0.45 × rate and 0 meaning off.
        // For example, 20000 Hz at a 32 kHz rate is limited to 14400 Hz.
        const double hp = c.highpassHz <= 0.0f ? 0.0 : std::exp (-2.0 * zeltest::pi * std::min ((double) c.highpassHz, 0.45 * c.rate) / c.rate);
        // A coefficient of 1 passes the key unchanged. At 44.1 kHz, 0.49 × rate is about 21609 Hz,
        // so 22000 Hz switches the low-pass off.
        const double lp = c.lowpassHz >= 0.49 * c.rate ? 1.0 : 1.0 - std::exp (-2.0 * zeltest::pi * c.lowpassHz / c.rate);
        for (double hz : { 30.0, 100.0, 300.0, 1000.0, 3000.0, 8000.0, 14000.0 })
        {
            // z^−1 evaluated on the unit circle at `hz`.
            const std::complex<double> zInverse = std::polar (1.0, -2.0 * zeltest::pi * hz / c.rate);
            std::complex<double> h = zeltest::fromDb (c.keyGainDb);
            if (hp != 0.0)
                h *= hp * (1.0 - zInverse) / (1.0 - hp * zInverse);
            h *= lp / (1.0 - (1.0 - lp) * zInverse);
            const double expected = zeltest::toDb (std::abs (h));
            // Points predicted below −50 dB are skipped; the measured response there is too small
            // to compare to 0.02 dB.
            if (expected > -50.0)
            {
                EXPECT_NEAR (zeltest::responseDb (response, hz, c.rate), expected, 0.02) << hz << " Hz";
            }
        }
    }
}

TEST (GateEngine, MixListenAndOutputGainShapeTheSteadyOutput)
{
    // A -60 dB level under a -40 dB threshold: the gate sits at -80 dB. Mix
    // blends that with the dry signal, listen replaces it by the (here
    // unfiltered) key, the output gain scales the result; the published
    // reduction stays the gate's own.
    struct Case { float mix, outputDb; bool listen; double expectedGainDb; };
    // −80 dB is a linear gain of 1e−4. Mix 0.5 gives 0.5 dry + 0.5 × 1e−4 wet, then +6 dB of
    // output gain. In listen mode the unfiltered key equals the input, so any mix reads 0 dB
    // before the output gain.
    const Case cases[] = {
        { 1.0f, 0.0f, false, -80.0 },
        { 0.0f, -12.0f, false, -12.0 },
        { 0.5f, 6.0f, false, 20.0 * std::log10 (0.5 + 0.5e-4) + 6.0 },
        { 0.9f, 0.0f, false, 20.0 * std::log10 (0.1 + 0.9e-4) },
        { 0.25f, 0.0f, true, 0.0 },
        { 1.0f, 24.0f, true, 24.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << ", output " << c.outputDb << " dB, listen " << c.listen);
        auto p = plainGate();
        p.mix = c.mix;
        p.outputDb = c.outputDb;
        p.listen = c.listen;
        zel::GateEngine gate;
        start (gate, p);
        const Signal in = zeltest::dc (4800, 0.001f);
        std::vector<Signal> io { in };
        run (gate, io);
        EXPECT_NEAR (gainDbAt (in, io[0], in.size() - 1, gate.latencySamples()), c.expectedGainDb, 0.01);
        // The reduction stays at 80 dB whatever the mix, listen or output gain.
        EXPECT_NEAR (gate.reductionDb(), 80.0, 1.0e-3);
    }
}

TEST (GateEngine, MixAndOutputGainMoveLinearly)
{
    // Mix moves at a full swing per 5 ms, the output gain (in linear units)
    // sixteen times as fast.
    // The output follows the moving setting linearly from `from` to `to`.
    struct Case { const char* name; float ratio, mix, outputDb; double stepPerSample, distance, from, to; };
    // stepPerSample is in linear units: mix covers 1 in 240 samples (5 ms at 48 kHz), and the
    // output gain moves 16 / 240 per sample. `distance` is the linear span to cover. For example,
    // 0 to +6 dB spans 0.995, reached after 15 samples.
    const Case cases[] = {
        { "mix 1 to 0 on a closed gate", 100.0f, 0.0f, 0.0f, 1.0 / 240.0, 1.0, 1.0e-4, 1.0 },
        { "output 0 to +6 dB", 1.0f, 1.0f, 6.0f, 16.0 / 240.0, zeltest::fromDb (6.0) - 1.0, 1.0, zeltest::fromDb (6.0) },
        { "output 0 to -24 dB", 1.0f, 1.0f, -24.0f, 16.0 / 240.0, 1.0 - zeltest::fromDb (-24.0), 1.0, zeltest::fromDb (-24.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = plainGate();
        p.ratio = c.ratio;
        zel::GateEngine gate;
        start (gate, p);
        const Signal in = zeltest::dc (4800, 0.001f);
        std::vector<Signal> io { in };
        // The first run settles the gate under the old settings, so the second run begins exactly
        // as the new ones take effect.
        run (gate, io);

        p.mix = c.mix;
        p.outputDb = c.outputDb;
        gate.setParameters (p);
        std::vector<Signal> after { in };
        run (gate, after);
        for (std::size_t k = 0; k < 300; ++k)
        {
            // The fraction of the span covered after k + 1 samples, capped at 1 once the target is
            // reached.
            const double moved = std::min (1.0, c.stepPerSample * (double) (k + 1) / c.distance);
            const double expected = c.from + (c.to - c.from) * moved;
            // Output over input is the applied linear gain.
            ASSERT_NEAR (after[0][k] / 0.001, expected, 1.0e-4) << k;
        }
    }
}

TEST (GateEngine, SwitchingOffCrossfadesLinearlyOverFiveMilliseconds)
{
    auto p = plainGate();
    zel::GateEngine gate;
    start (gate, p);
    const Signal in = zeltest::dc (9600, 0.001f);
    std::vector<Signal> io { in };
    run (gate, io);  // closed at -80 dB

    p.enabled = false;
    gate.setParameters (p);
    std::vector<Signal> after { in };
    run (gate, after);
    // The closed gain of 1e−4 is negligible here, so after k + 1 samples the gain reads about (k +
    // 1) / 240 of full, within 0.002.
    for (std::size_t k : { 0, 60, 120, 180, 239 })
        EXPECT_NEAR (after[0][k] / 0.001, (double) (k + 1) / 240.0, 0.002) << k;
    // After 240 samples, 5 ms, the output is exactly the dry input.
    EXPECT_FLOAT_EQ (after[0][240], 0.001f);
    EXPECT_FLOAT_EQ (gate.reductionDb(), 0.0f) << "a bypassed gate reports no reduction";
}

TEST (GateEngine, PublishedLevels)
{
    auto p = plainGate();
    p.ratio = 2.0f;
    zel::GateEngine gate;
    start (gate, p);
    // Before any audio, the input and detector levels publish −120 dB and the reduction 0.
    EXPECT_FLOAT_EQ (gate.inputDb(), -120.0f);
    EXPECT_FLOAT_EQ (gate.detectorDb(), -120.0f);
    EXPECT_FLOAT_EQ (gate.reductionDb(), 0.0f);

    // A -50 dB level: 10 dB below the threshold, 10 dB of reduction at ratio 2.
    // The block ends in one sample of -12 dB on the right: the input level
    // is that last sample's, not the block's peak.
    Signal left = zeltest::dc (9600, 0.00316228f), right = zeltest::dc (9600, 0.00316228f);
    left[100] = 1.0f;
    right.back() = 0.25f;
    std::vector<Signal> io { left, right };
    // One 9600-sample block, so the published input level is that of the block's final sample.
    run (gate, io, {}, 9600);
    EXPECT_NEAR (gate.inputDb(), -12.04, 0.01);
    EXPECT_NEAR (gate.detectorDb(), -50.0, 0.01);  // the -12 dB sample is still inside the delay
    EXPECT_NEAR (gate.reductionDb(), 10.0, 0.01);
    // Closed, with its 10 dB of reduction, since −50 dB is under the −40 dB threshold.
    EXPECT_FALSE (gate.isOpen());
}

TEST (GateEngine, SamplesAreSanitisedToSixtyFour)
{
    auto p = plainGate();
    p.ratio = 1.0f;
    // Ratio 1 and +24 dB of output gain. The ±1000 samples still come out as exactly ±64, while
    // ordinary samples get the full gain (see the check at d + 20).
    p.outputDb = 24.0f;
    zel::GateEngine gate;
    start (gate, p);
    const float inf = std::numeric_limits<float>::infinity();
    Signal in = zeltest::dc (2000, 0.01f);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[11] = inf;
    in[12] = -inf;
    in[13] = 1000.0f;
    in[14] = -1000.0f;
    // A key made entirely of NaN must not leak into the audio.
    Signal nastyKey = zeltest::dc (2000, std::numeric_limits<float>::quiet_NaN());
    std::vector<Signal> io { in };
    run (gate, io, { &nastyKey });
    const std::size_t d = (std::size_t) gate.latencySamples();
    EXPECT_TRUE (zeltest::allFinite (io[0]));
    EXPECT_EQ (io[0][d + 10], 0.0f);
    EXPECT_EQ (io[0][d + 11], 0.0f);
    EXPECT_EQ (io[0][d + 12], 0.0f);
    EXPECT_EQ (io[0][d + 13], 64.0f);
    EXPECT_EQ (io[0][d + 14], -64.0f);
    EXPECT_NEAR (io[0][d + 20], 0.01 * zeltest::fromDb (24.0), 1.0e-5);
}

TEST (GateEngine, EveryOperationIsSafeBeforePrepare)
{
    zel::GateEngine gate;
    // Before prepare the latency is 0 and the noise floor and threshold read their starting
    // values.
    EXPECT_EQ (gate.latencySamples(), 0);
    EXPECT_FLOAT_EQ (gate.noiseFloorDb(), -70.0f);
    EXPECT_FLOAT_EQ (gate.effectiveThresholdDb(), -40.0f);
    EXPECT_FALSE (gate.isOpen());

    gate.setParameters (plainGate());
    gate.reset();
    Signal in = zeltest::whiteNoise (256, 0.5, 2);
    std::vector<Signal> io { in };
    run (gate, io);
    // Unprepared, process must leave the samples untouched.
    EXPECT_EQ (io[0], in) << "an unprepared gate leaves the audio alone";
    // A null channel array with a non-zero channel count must be tolerated.
    gate.process (nullptr, 2, 64, nullptr, 0);

    // Sample rates out of range are clamped; a non-finite one becomes 48000.
    struct Case { double rate; int latency; };
    // The latencies show the clamp: 160 = 0.02 × 8000, so 100 Hz and 0 become 8000 Hz. 7680 = 0.02
    // × 384000, so 1e7 becomes 384000. NaN gives 960, from 48000.
    for (const Case c : { Case { std::nan (""), 960 }, Case { 100.0, 160 }, Case { 1.0e7, 7680 }, Case { 0.0, 160 } })
    {
        gate.prepare (c.rate, 512);
        EXPECT_EQ (gate.latencySamples(), c.latency) << c.rate;
        io = { in };
        run (gate, io);
        EXPECT_TRUE (zeltest::allFinite (io[0]));
    }
}

namespace zeltest
{
// Plugs the gate into the shared typed contract suite, supplying a rich block-size scene,
// out-of-range parameter pairs and a plain reference render.
template <>
struct UnitContract<zel::GateEngine> : UnitContractDefaults
{
    using Parameters = zel::GateParameters;
    using P = Parameters;

    // Filters, knee, hold, hysteresis, an external key and the noise floor in play.
    static std::pair<std::vector<Signal>, float> renderInBlocks (std::size_t, std::size_t block)
    {
        // Starts from the default parameters rather than `plainGate`, so the default filters,
        // knee, hold and hysteresis are in play.
        auto p = zel::GateParameters {};
        p.adaptive = true;
        p.stereoLink = 0.6f;
        p.detector = 1;
        const std::size_t n = 30000;
        Signal left = whiteNoise (n, 0.002, 3), right = whiteNoise (n, 0.002, 4);
        const Signal burst = harmonicTone (220.0, 48000.0, n, 6, 0.4);
        // Bursts at different times on the two channels, with 0.6 link, exercise the linked and
        // unlinked detector paths. The key is gated noise covering 9000 to 22000.
        for (std::size_t i = 6000; i < 14000; ++i) left[i] += burst[i];
        for (std::size_t i = 20000; i < 26000; ++i) right[i] += burst[i];
        const Signal key = gated (whiteNoise (n, 0.3, 5), 9000, 22000);

        zel::GateEngine gate;
        start (gate, p);
        std::vector<Signal> io { left, right };
        // Blocks larger than the signal are cut to its length.
        run (gate, io, { &key }, std::min (block, n));
        // The learned noise floor is returned with the audio, so it too is part of the render
        // result.
        return { io, gate.noiseFloorDb() };
    }

    // Bad cases are built on the default parameters.
    static Parameters badBase() { return {}; }

    static std::vector<ParameterCase<Parameters>> badCases()
    {
        // Each entry names a case and gives two edits: an out-of-range or non-finite value, and
        // the in-range value paired with it. Non-finite values are paired with the default.
        // Out-of-range ones are paired with a bound, for example a −300 dB threshold with −96 dB,
        // ratio 0.2 with 1, and 80 ms of lookahead with 20 ms.
        return {
            { "threshold NaN", [] (P& p) { p.thresholdDb = nan; }, [] (P& p) { p.thresholdDb = Parameters {}.thresholdDb; } },
            { "threshold low", [] (P& p) { p.thresholdDb = -300.0f; }, [] (P& p) { p.thresholdDb = -96.0f; } },
            { "ratio below 1", [] (P& p) { p.ratio = 0.2f; }, [] (P& p) { p.ratio = 1.0f; } },
            { "ratio inf", [] (P& p) { p.ratio = inf; }, [] (P& p) { p.ratio = Parameters {}.ratio; } },
            { "attack 0", [] (P& p) { p.attackMs = 0.0f; }, [] (P& p) { p.attackMs = 0.01f; } },
            { "release NaN", [] (P& p) { p.releaseMs = nan; }, [] (P& p) { p.releaseMs = Parameters {}.releaseMs; } },
            { "hold negative", [] (P& p) { p.holdMs = -5.0f; }, [] (P& p) { p.holdMs = 0.0f; } },
            { "lookahead long", [] (P& p) { p.lookaheadMs = 80.0f; }, [] (P& p) { p.lookaheadMs = 20.0f; } },
            { "detector 2", [] (P& p) { p.detector = 2; }, [] (P& p) { p.detector = 0; } },
            { "link NaN", [] (P& p) { p.stereoLink = nan; }, [] (P& p) { p.stereoLink = Parameters {}.stereoLink; } },
            { "high-pass negative", [] (P& p) { p.highpassHz = -100.0f; }, [] (P& p) { p.highpassHz = 0.0f; } },
            { "low-pass tiny", [] (P& p) { p.lowpassHz = 1.0f; }, [] (P& p) { p.lowpassHz = 20.0f; } },
            { "mix above 1", [] (P& p) { p.mix = 3.0f; }, [] (P& p) { p.mix = 1.0f; } },
            { "output -inf", [] (P& p) { p.outputDb = -inf; }, [] (P& p) { p.outputDb = Parameters {}.outputDb; } },
            { "key gain high", [] (P& p) { p.sidechainGainDb = 90.0f; }, [] (P& p) { p.sidechainGainDb = 36.0f; } },
            { "range NaN", [] (P& p) { p.rangeDb = nan; }, [] (P& p) { p.rangeDb = Parameters {}.rangeDb; } },
            { "hysteresis NaN", [] (P& p) { p.hysteresisDb = nan; }, [] (P& p) { p.hysteresisDb = Parameters {}.hysteresisDb; } },
            { "hysteresis high", [] (P& p) { p.hysteresisDb = 50.0f; }, [] (P& p) { p.hysteresisDb = 24.0f; } },
            { "knee high", [] (P& p) { p.kneeDb = 99.0f; }, [] (P& p) { p.kneeDb = 24.0f; } },
            { "knee NaN", [] (P& p) { p.kneeDb = nan; }, [] (P& p) { p.kneeDb = Parameters {}.kneeDb; } },
            { "hold inf", [] (P& p) { p.holdMs = inf; }, [] (P& p) { p.holdMs = Parameters {}.holdMs; } },
            { "attack huge", [] (P& p) { p.attackMs = 1.0e9f; }, [] (P& p) { p.attackMs = 500.0f; } },
            { "lookahead NaN", [] (P& p) { p.lookaheadMs = nan; }, [] (P& p) { p.lookaheadMs = Parameters {}.lookaheadMs; } },
            { "high-pass NaN", [] (P& p) { p.highpassHz = nan; }, [] (P& p) { p.highpassHz = Parameters {}.highpassHz; } },
            { "low-pass huge", [] (P& p) { p.lowpassHz = 1.0e6f; }, [] (P& p) { p.lowpassHz = 24000.0f; } },
            { "low-pass NaN", [] (P& p) { p.lowpassHz = nan; }, [] (P& p) { p.lowpassHz = Parameters {}.lowpassHz; } },
        };
    }

    static std::vector<Signal> renderWith (const Parameters& p)
    {
        const std::size_t n = 12000;
        // Quiet noise on the left with a 300 Hz burst from 3000 to 7000 crosses the threshold. The
        // right channel carries steady louder noise.
        Signal left = whiteNoise (n, 0.001, 8);
        const Signal burst = sine (300.0, 48000.0, n, 0.3);
        for (std::size_t i = 3000; i < 7000; ++i) left[i] += burst[i];
        zel::GateEngine gate;
        start (gate, p);
        std::vector<Signal> io { left, whiteNoise (n, 0.05, 9) };
        run (gate, io);
        return io;
    }
};

// Runs every test of the typed contract suite against GateEngine.
INSTANTIATE_TYPED_TEST_SUITE_P (Gate, UnitContractTest, zel::GateEngine);
} // namespace zeltest
