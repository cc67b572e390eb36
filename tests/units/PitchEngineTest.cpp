// Pitch engine, checked by measurement: latency of impulses and tones, output
// pitch in cents, alignment of corrections with their audio, published
// detection, robustness and block-size invariance.

#include "PitchEngine/PitchEngine.h"
#include "UnitContract.h"
#include "kit/PitchTrack.h"
#include "kit/TestKit.h"
#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;

namespace
{
// Most tests run at this rate, where the engine reports 2048 samples of latency, which is why many
// expectations hard-code delayed (in, 2048).
constexpr double rate48k = 48000.0;
// Along with infinity below, used to corrupt input samples in the robustness test.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Parameters for measurable correction: a 5 ms retune lets a held note settle long before the
// measured stretches, and zero humanize applies the full deviation, so the output should sit on
// the target.
zel::PitchParameters correctionParameters()
{
    zel::PitchParameters p;
    p.retuneMs = 5.0f;
    p.humanize = 0.0f;
    return p;
}

// The engine holds about 460 kB of arrays, so it lives on the heap.
std::unique_ptr<zel::PitchEngine> makeEngine (double sampleRate, const zel::PitchParameters& p)
{
    // Parameters are set before prepare, the order the glide test depends on: prepare has to
    // derive its rate-dependent values from parameters that are already in place.
    auto engine = std::make_unique<zel::PitchEngine>();
    engine->setParameters (p);
    engine->prepare (sampleRate, 512);
    return engine;
}

// Takes the signal by value, processes that copy in place and returns it. A blockSize of zero
// means the whole signal goes through in one process call.
Signal runMono (zel::PitchEngine& engine, Signal s, std::size_t blockSize = 0)
{
    if (blockSize == 0)
        blockSize = s.size();
    forEachBlock (s, blockSize, [&] (float* data, int n) {
        float* channels[] = { data };
        engine.process (channels, 1, n);
    });
    return s;
}

// Builds a fresh engine for each call, so no state carries from one run into the next.
Signal runMono (double sampleRate, const zel::PitchParameters& p, const Signal& s, std::size_t blockSize = 0)
{
    auto engine = makeEngine (sampleRate, p);
    return runMono (*engine, s, blockSize);
}

// Moves the signal right by the given count and fills the front with zeros, keeping the length.
// For example, delayed ({a, b, c}, 1) gives {0, a, b}. Bypass and amount-zero paths are compared
// to this bit for bit.
Signal delayed (const Signal& s, std::size_t samples)
{
    Signal out (s.size(), 0.0f);
    for (std::size_t n = samples; n < s.size(); ++n)
        out[n] = s[n - samples];
    return out;
}

// A steady tone at a fractional MIDI pitch, built from one frequency value per sample. For
// example, 57.3 lies 30 cents above 57.
Signal noteTone (double midi, std::size_t numSamples, double sampleRate = rate48k)
{
    return toneFollowing (std::vector<double> (numSamples, midiToHz (midi)), sampleRate);
}

// 100 cents per semitone. For example, a measured 57.03 against 57.0 gives 3 cents.
double centsOff (double measuredMidi, double expectedMidi) { return 100.0 * (measuredMidi - expectedMidi); }
} // namespace

// --- Latency --------------------------------------------------------------------

struct LatencyCase
{
    double sampleRate;
    // Expected value of latencySamples() at this rate, and the exact delay of the bypassed output.
    int latency;
    // Whether the engine corrects at this rate. Unsupported rates still pass audio, delayed by the
    // reported latency.
    bool supported;
};

class PitchEngineLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (PitchEngineLatency, ImpulseAndToneComeOutExactlyLatencyLater)
{
    const auto c = GetParam();
    auto engine = makeEngine (c.sampleRate, zel::PitchParameters {});
    // Checked before any processing, so the latency depends only on prepare's rate.
    EXPECT_EQ (engine->latencySamples(), c.latency);

    // Before the first detection, with correction on.
    const auto in = impulse (static_cast<std::size_t> (c.latency) * 3, 100, 0.75f);
    // Blocks default to the whole signal, so the engine sees one call; at 48 kHz the impulse at
    // sample 100 must first exceed 1e-6 at sample 2148.
    const auto out = runMono (*engine, in);
    EXPECT_EQ (firstAbove (out, 1.0e-6), 100 + c.latency);
    EXPECT_EQ (out, delayed (in, static_cast<std::size_t> (c.latency)));

    // Correction off: a tone that starts mid-way passes delayed and untouched.
    const double workRate = c.supported ? c.sampleRate : rate48k;
    auto off = zel::PitchParameters {};
    off.enabled = false;
    // 777 samples of silence put the onset away from time zero. At 57.3 the tone is 30 cents
    // sharp, so any correction would change it.
    const auto onset = concatenate (silence (777), noteTone (57.3, 20000, workRate));
    EXPECT_EQ (runMono (c.sampleRate, off, onset), delayed (onset, static_cast<std::size_t> (c.latency)));

    // An unsupported rate never corrects, even a voiced, out-of-tune tone.
    if (! c.supported)
    {
        // Full correction settings, yet the output must still equal the delayed input exactly.
        EXPECT_EQ (runMono (c.sampleRate, correctionParameters(), onset), delayed (onset, static_cast<std::size_t> (c.latency)));
    }
}

// Latency grows with rate above 48 kHz: 3584 at 88.2 kHz and 4096 at 96 kHz. 44.1 kHz shares 2048
// with 48 kHz, as do all the unsupported rates.
INSTANTIATE_TEST_SUITE_P (Rates, PitchEngineLatency,
                          ::testing::Values (LatencyCase { 44100.0, 2048, true }, LatencyCase { 48000.0, 2048, true },
                                             LatencyCase { 88200.0, 3584, true }, LatencyCase { 96000.0, 4096, true },
                                             LatencyCase { 4000.0, 2048, false }, LatencyCase { 500000.0, 2048, false },
                                             LatencyCase { std::numeric_limits<double>::quiet_NaN(), 2048, false }));

TEST (PitchEngine, NoAmountAndNoVibratoGivesTheDelayedDrySignal)
{
    auto p = correctionParameters();
    p.amount = 0.0f;
    const auto in = noteTone (57.3, 30000);
    // With no amount and no vibrato, even a 30-cent-sharp tone comes out bit-exact, only delayed.
    EXPECT_EQ (runMono (rate48k, p, in), delayed (in, 2048));
}

TEST (PitchEngine, EveryOperationIsSafeBeforePrepare)
{
    // Never prepared. Reset, setParameters and process must all work, with 2048 latency and a
    // plain delay.
    auto engine = std::make_unique<zel::PitchEngine>();
    engine->reset();
    engine->setParameters (correctionParameters());
    EXPECT_EQ (engine->latencySamples(), 2048);
    const auto in = concatenate (impulse (3000, 10), noteTone (57.3, 20000));
    const auto out = runMono (*engine, in);
    ASSERT_TRUE (allFinite (out));
    EXPECT_EQ (out, delayed (in, 2048));
    // -1 is the value published when nothing is detected.
    EXPECT_EQ (engine->detectedMidi(), -1.0f);
}

// --- Correction, measured in cents on the output ---------------------------------

struct CorrectionCase
{
    const char* name;
    double inputMidi;
    double expectedMidi;
    // Pitch class of the key, 0 to 11. For example, 9 in the A minor case and 7 for G.
    int key;
    int scale;
    // A 12-bit pitch-class mask. The cases only set it to something other than 0xFFF with scale 5,
    // where it replaces the key's scale.
    std::uint16_t customMask;
    float amount;
    float humanize;
    float transpose;
    // -1 means no MIDI target. The note-zero case shows that 0 is a real target.
    float midiTarget;
};

// Names each instantiated test after its case, so failures read by name.
std::string correctionCaseName (const ::testing::TestParamInfo<CorrectionCase>& caseInfo) { return caseInfo.param.name; }

class PitchEngineCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P (PitchEngineCorrection, OutputLandsOnTheTarget)
{
    const auto c = GetParam();
    auto p = correctionParameters();
    p.key = c.key;
    p.scale = c.scale;
    p.customMask = c.customMask;
    p.amount = c.amount;
    p.humanize = c.humanize;
    p.transposeSemitones = c.transpose;
    p.midiTargetMidi = c.midiTarget;

    // 57600 samples is 1.2 s at 48 kHz. The median starts at 14400 (0.3 s), past the latency and
    // the retune glide.
    const auto out = runMono (rate48k, p, noteTone (c.inputMidi, 57600));
    ASSERT_TRUE (allFinite (out));
    const double measured = medianPitchMidi (out, rate48k, 14400, 57600);
    RecordProperty ("centsError", std::to_string (centsOff (measured, c.expectedMidi)));
    // The cents error is also recorded as a test property, so its size is visible even when it
    // passes.
    EXPECT_NEAR (centsOff (measured, c.expectedMidi), 0.0, 4.0) << c.name << ": measured " << measured;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PitchEngineCorrection,
    ::testing::Values (
        //             name                          in     expected key scale mask   amount human transp midi
        CorrectionCase { "chromatic30CentsSharp",     57.3,  57.0,    0,  0,   0xFFF, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "chromatic40CentsFlat",      69.6,  70.0,    0,  0,   0xFFF, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "notInAMinorGoesToNearest",  61.2,  62.0,    9,  2,   0xFFF, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "gPentatonicSkipsC",         60.3,  59.0,    7,  3,   0xFFF, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "dorianOnDSkipsFSharp",      66.3,  67.0,    2,  4,   0xFFF, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "customMaskIgnoresKey",      65.2,  64.0,    2,  5,   0x090, 1.0f, 0.0f, 0.0f, -1.0f },
        CorrectionCase { "emptyCustomMaskOnlyTransposes", 57.3, 59.3, 0,  5,   0x000, 1.0f, 0.0f, 2.0f, -1.0f },
        CorrectionCase { "midiTargetOverridesScale",  57.3,  64.0,    0,  1,   0xFFF, 1.0f, 0.0f, 0.0f, 64.0f },
        CorrectionCase { "midiNoteZeroIsATarget",     57.3,  45.3,    0,  1,   0xFFF, 1.0f, 0.0f, 0.0f, 0.0f },
        CorrectionCase { "transposeAdds",             57.3,  60.0,    0,  0,   0xFFF, 1.0f, 0.0f, 3.0f, -1.0f },
        CorrectionCase { "transposeScaledByAmount",   57.3,  59.15,   0,  0,   0xFFF, 0.5f, 0.0f, 4.0f, -1.0f },
        CorrectionCase { "humaniseHalvesSmallDeviation", 57.3, 57.15, 0,  0,   0xFFF, 1.0f, 1.0f, 0.0f, -1.0f },
        CorrectionCase { "humaniseLeavesLargeDeviation", 57.4, 57.0,  0,  0,   0xFFF, 1.0f, 1.0f, 0.0f, -1.0f }),
    correctionCaseName);

// Vibrato added to a steady 57.0 note. Depth is checked from the extremes of a pitch track, and
// rate from how often the track crosses 57.0.
TEST (PitchEngine, VibratoDepthAndRateOnASteadyNote)
{
    struct VibratoCase
    {
        float cents;
        float rateHz;
    };
    for (const auto v : { VibratoCase { 50.0f, 5.0f }, VibratoCase { 25.0f, 3.0f } })
    {
        auto p = correctionParameters();
        p.vibratoCents = v.cents;
        p.vibratoRateHz = v.rateHz;
        // 96000 samples give 2 s. Tracking from 0.3 s leaves 1.7 s, several periods even at 3 Hz.
        const auto out = runMono (rate48k, p, noteTone (57.0, 96000));

        const std::size_t hop = 240;
        // 1024-sample frames every 240 samples (5 ms), with a 150 to 600 Hz search range that
        // brackets the roughly 220 Hz tone.
        const auto track = pitchTrackMidi (out, rate48k, 14400, 96000, 1024, hop, 150.0, 600.0);
        double low = 1.0e9, high = -1.0e9;
        std::vector<double> crossings;
        for (std::size_t i = 0; i < track.size(); ++i)
        {
            ASSERT_FALSE (std::isnan (track[i])) << "frame " << i;
            const double cents = centsOff (track[i], 57.0);
            low = std::min (low, cents);
            high = std::max (high, cents);
            // A crossing is two adjacent frames on opposite sides of 57.0. The frame index is
            // kept, so spacings are in hops.
            if (i > 0 && (track[i - 1] < 57.0) != (track[i] < 57.0))
                crossings.push_back (static_cast<double> (i));
        }
        const double measuredRateHz = crossings.size() > 1
            ? 1.0 / (2.0 * (crossings.back() - crossings.front()) / (crossings.size() - 1) * hop / rate48k) : 0.0;
        RecordProperty ("vibrato" + std::to_string (static_cast<int> (v.cents)),
                        std::to_string (low) + ".." + std::to_string (high) + " cents at " + std::to_string (measuredRateHz) + " Hz");
        // The tolerance grows with depth: 10.5 cents for 50 cents, 6.75 cents for 25.
        EXPECT_NEAR (high, v.cents, 0.15 * v.cents + 3.0) << v.cents << " cents";
        EXPECT_NEAR (low, -v.cents, 0.15 * v.cents + 3.0) << v.cents << " cents";
        // At least four crossings, so the rate averages over three or more half-periods.
        ASSERT_GE (crossings.size(), 4u);
        EXPECT_NEAR (measuredRateHz, v.rateHz, 0.05 * v.rateHz) << v.rateHz << " Hz";
    }
}

TEST (PitchEngine, RetuneGlideKeepsItsTimeConstantAtEveryRate)
{
    // The first detection is dated back to the tone's start, so the output glides
    // from 57.3 toward 57.0 from the moment the tone comes out, with the retune time
    // constant in milliseconds whatever the rate (set before prepare, as the
    // processor does, so prepare must derive the glide for its own rate).
    constexpr double retuneMs = 200.0;
    for (const double rate : { 48000.0, 96000.0 })
    {
        auto p = correctionParameters();
        p.retuneMs = static_cast<float> (retuneMs);
        auto engine = makeEngine (rate, p);
        // 0.7 s of tone covers the latency plus the 400 ms probe and its frame.
        const auto length = static_cast<std::size_t> (0.7 * rate);
        const auto out = runMono (*engine, noteTone (57.3, length, rate));
        const auto latency = static_cast<double> (engine->latencySamples());
        for (const double ms : { 100.0, 200.0, 400.0 })
        {
            // A 10 ms frame, its comparison reaching one period further.
            const auto frame = static_cast<std::size_t> (0.01 * rate);
            // rate / 440 is half the period of the roughly 220 Hz tone, so frame plus comparison
            // period is centred on latency + ms. At 48 kHz and 100 ms: 2048 + 4800 − 240 − 109 =
            // 6499.
            const auto start = static_cast<std::size_t> (latency + ms * 0.001 * rate) - frame / 2 - static_cast<std::size_t> (rate / 440.0);
            const double measured = hzToMidi (estimatePitchHz (out, rate, start, frame, 150.0, 600.0));
            // An exponential glide from 0.3 semitones above 57. At 100 ms with a 200 ms constant:
            // 0.3 × e^−0.5 ≈ 0.18, so 57.18 is expected.
            const double expected = 57.0 + 0.3 * std::exp (-ms / retuneMs);
            RecordProperty ("glide" + std::to_string (static_cast<int> (rate)) + "at" + std::to_string (static_cast<int> (ms)) + "ms",
                            std::to_string (centsOff (measured, expected)));
            EXPECT_NEAR (centsOff (measured, expected), 0.0, 3.0) << rate << " Hz at " << ms << " ms: measured " << measured;
        }
    }
}

TEST (PitchEngine, SwitchingOffFadesTheShiftOutIn5MsThenPassesDryExactly)
{
    // An octave up on an 880 Hz tone: the shifted signal differs from the dry one by
    // a steady amount, so the difference measures the wet level as it fades.
    auto p = correctionParameters();
    // Zero retune makes the octave shift immediate, so the measured change comes only from
    // switching off.
    p.retuneMs = 0.0f;
    p.transposeSemitones = 12.0f;
    const std::size_t on = 24000, off = 24000;
    const auto in = noteTone (81.0, on + off);
    auto engine = makeEngine (rate48k, p);
    Signal out = in;
    float* first[] = { out.data() };
    // The parameter change falls between two process calls, so output from sample 24000 onward is
    // made after switching off.
    engine->process (first, 1, static_cast<int> (on));
    p.enabled = false;
    engine->setParameters (p);
    float* second[] = { out.data() + on };
    engine->process (second, 1, static_cast<int> (off));

    // The wet level is read as the difference from the exactly delayed dry signal.
    const auto dry = delayed (in, 2048);
    Signal difference (out.size());
    for (std::size_t n = 0; n < out.size(); ++n)
        difference[n] = out[n] - dry[n];
    // Two periods of the tone per window; wet = exp(-t / 5 ms) after switching off.
    const std::size_t window = 109;
    const double shifting = rms (difference, on - 2 * window, on - window);
    const double early = rms (difference, on, on + window);
    // 480 samples is 10 ms after the switch. For a 5 ms one-pole fade the ratio should be e^−2 ≈
    // 0.135.
    const double later = rms (difference, on + 480, on + 480 + window);
    RecordProperty ("fadeRatio10ms", std::to_string (later / early));
    EXPECT_GT (shifting, 0.1) << "the octave shift is engaged before switching off";
    EXPECT_GT (early, 0.5 * shifting) << "no jump back to dry";
    EXPECT_NEAR (later / early, std::exp (-10.0 / 5.0), 0.03) << "5 ms one-pole fade";

    // Below 1e-6 the shifter snaps back to idle: the output is the delayed input exactly.
    const Signal tail (out.begin() + static_cast<long> (on + 4800), out.end());
    EXPECT_EQ (tail, Signal (dry.begin() + static_cast<long> (on + 4800), dry.end()));
}

// --- Time alignment -------------------------------------------------------------------

struct StepCase
{
    const char* name;
    // The two notes of the step. Each is expected to be corrected to its rounded value, for
    // example 57.3 to 57 and 62.7 to 63.
    double firstMidi;
    double secondMidi;
};

std::string stepCaseName (const ::testing::TestParamInfo<StepCase>& caseInfo) { return caseInfo.param.name; }

class PitchEngineStep : public ::testing::TestWithParam<StepCase> {};

TEST_P (PitchEngineStep, CorrectionFollowsTheAudioItWasMeasuredOn)
{
    // Each note is 30 cents off its nearest note, in opposite directions. Were the
    // newest detection applied to the delayed output, the last stretch of the first
    // note would already get the second note's correction and read 60 cents off.
    // These steps are wide enough that the analyses straddling them find no clear
    // period, so the voiced result after the gap must not tune the first note's tail
    // to the second note's target either.
    const auto c = GetParam();
    auto p = correctionParameters();
    p.retuneMs = 0.0f;
    const std::size_t step = 24000;
    // 24000 samples of the first note, then 30000 of the second.
    const auto in = toneFollowing (noteSteps ({ c.firstMidi, c.secondMidi }, { step, 30000 }), rate48k);
    const auto out = runMono (rate48k, p, in);
    // Where the step reaches the output, after 2048 samples of latency.
    const std::size_t stepOut = step + 2048;
    const double firstTarget = std::round (c.firstMidi), secondTarget = std::round (c.secondMidi);

    // A 650-sample frame starting 1400 samples before the step comes out.
    const double beforeStep = hzToMidi (estimatePitchHz (out, rate48k, stepOut - 1400, 650, 180.0, 600.0));
    EXPECT_NEAR (centsOff (beforeStep, firstTarget), 0.0, 8.0) << c.name << ": shortly before the step reaches the output";

    // The tail: a 400-sample frame whose comparison, one period further, ends 300
    // samples before the step comes out (the shifter's grains reach about a quarter
    // grain into the neighbouring audio, so closer than that the next note bleeds in).
    // The last voiced analysis before the step already hears a little of the next
    // note, which leaves a few cents here.
    const auto period = static_cast<std::size_t> (rate48k / midiToHz (c.firstMidi));
    // Frame start = step − 300 − period − 400, so frame plus comparison period end exactly 300
    // samples before the step.
    const double tail = hzToMidi (estimatePitchHz (out, rate48k, stepOut - 300 - period - 400, 400, 180.0, 600.0));
    RecordProperty ("centsAtTail", std::to_string (centsOff (tail, firstTarget)));
    EXPECT_NEAR (centsOff (tail, firstTarget), 0.0, 7.0) << c.name << ": the first note's tail as it comes out";

    // A median over 0.25 s of the settled first note, stopping at the same distance as the first
    // check.
    const double earlier = medianPitchMidi (out, rate48k, stepOut - 12000, stepOut - 1400);
    EXPECT_NEAR (centsOff (earlier, firstTarget), 0.0, 4.0) << c.name;
    // 1000 samples after the step comes out, past where the grains still mix in the first note.
    const double soonAfter = hzToMidi (estimatePitchHz (out, rate48k, stepOut + 1000, 400, 180.0, 600.0));
    RecordProperty ("centsSoonAfter", std::to_string (centsOff (soonAfter, secondTarget)));
    EXPECT_NEAR (centsOff (soonAfter, secondTarget), 0.0, 6.0) << c.name << ": the second note, once its grains have settled";
    // A median from 1500 samples after the step to the end of the signal.
    const double after = medianPitchMidi (out, rate48k, stepOut + 1500, in.size());
    EXPECT_NEAR (centsOff (after, secondTarget), 0.0, 4.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Steps, PitchEngineStep,
    ::testing::Values (
        //        name              first  second
        StepCase { "upFiveAndAHalf",   57.3, 62.7 },
        StepCase { "downFiveAndAHalf", 62.7, 57.3 },
        StepCase { "upSevenAndAHalf",  57.3, 64.8 }),
    stepCaseName);

TEST (PitchEngine, TargetSwitchesWhereTheGlidingVoiceCrossesHalfwayNotADetectionLater)
{
    // A voice gliding from 57.2 to 57.8 crosses 57.5 mid-glide; the corrected output
    // must jump from 57 to 58 where that crossing comes out. A correction taken from
    // the newest detection instead of the audio's own would switch a detection's
    // reach (about 600 samples) late; one dated back too far would switch early.
    auto p = correctionParameters();
    p.retuneMs = 0.0f;
    const std::size_t lead = 14400, glide = 48000, tail = 14400;
    // A 0.3 s lead at 57.2, then a 1 s glide linear in MIDI to 57.8, then a 0.3 s hold. Each value
    // sets one sample's frequency.
    std::vector<double> hz (lead, midiToHz (57.2));
    for (std::size_t n = 0; n < glide; ++n)
        hz.push_back (midiToHz (57.2 + 0.6 * static_cast<double> (n) / glide));
    hz.insert (hz.end(), tail, midiToHz (57.8));
    const auto out = runMono (rate48k, p, toneFollowing (hz, rate48k));

    // The glide reaches 57.5 halfway through, and that input sample comes out 2048 samples later.
    const std::size_t crossingOut = lead + glide / 2 + 2048;
    struct Probe
    {
        long offset;       // frame centre relative to the crossing in the output
        double expectedMidi;
    };
    // 1000 samples before the crossing the output must still read 57, and 450 after it, 58.
    for (const auto probe : { Probe { -1000, 57.0 }, Probe { 450, 58.0 } })
    {
        // A 400-sample frame, its comparison reaching one period (about 220 samples) further.
        const auto start = static_cast<std::size_t> (static_cast<long> (crossingOut) + probe.offset - 310);
        const double measured = hzToMidi (estimatePitchHz (out, rate48k, start, 400, 180.0, 600.0));
        RecordProperty ("centsAt" + std::to_string (probe.offset), std::to_string (centsOff (measured, probe.expectedMidi)));
        EXPECT_NEAR (centsOff (measured, probe.expectedMidi), 0.0, 8.0) << probe.offset << " samples from the crossing";
    }
}

// --- Detection published to the meters --------------------------------------------

TEST (PitchEngine, PublishesDetectionTargetAndConfidence)
{
    auto p = correctionParameters();
    // The transpose shows that the published target includes it, while the detection does not.
    p.transposeSemitones = 2.0f;
    auto engine = makeEngine (rate48k, p);
    runMono (*engine, sine (440.0, rate48k, 12000, 0.5));
    RecordProperty ("detected", std::to_string (engine->detectedMidi()) + " confidence " + std::to_string (engine->confidence()));
    EXPECT_NEAR (engine->detectedMidi(), 69.0f, 0.02f);
    // The nearest note 69 plus 2 semitones of transpose.
    EXPECT_NEAR (engine->targetMidi(), 71.0f, 1.0e-4f);
    EXPECT_GT (engine->confidence(), 0.95f);

    // The same engine carries on. 6000 samples of silence must clear every published value.
    runMono (*engine, silence (6000));
    EXPECT_EQ (engine->detectedMidi(), -1.0f);
    EXPECT_EQ (engine->targetMidi(), -1.0f);
    EXPECT_EQ (engine->confidence(), 0.0f);
}

struct DetectionCase
{
    const char* name;
    double hz;
    // Sine amplitude before noise is added. The quiet cases bracket the silence floor.
    double amplitude;
    double noiseAmplitude;
    // Higher values accept noisier periods, as the two noisy cases show.
    float tracking;
    bool voiced;
};

std::string detectionCaseName (const ::testing::TestParamInfo<DetectionCase>& caseInfo) { return caseInfo.param.name; }

class PitchEngineDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P (PitchEngineDetection, VoicesOnlyWhatLiesInRangeAboveTheFloorAndTolerance)
{
    const auto c = GetParam();
    zel::PitchParameters p;
    p.tracking = c.tracking;
    auto engine = makeEngine (rate48k, p);
    // 96 blocks of 256 samples. The first 16 (4096 samples) are skipped so the analysis can fill.
    constexpr std::size_t interval = 256, blocks = 96, settle = 16;
    auto in = sine (c.hz, rate48k, interval * blocks, c.amplitude);
    // Fixed seed, so the noise and the result repeat from run to run.
    const auto noise = whiteNoise (in.size(), c.noiseAmplitude, 3);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] += noise[n];

    // One analysis per 256-sample block at 48 kHz: read each result.
    std::vector<double> detected;
    std::size_t voicedCount = 0;
    for (std::size_t b = 0; b < blocks; ++b)
    {
        float* channels[] = { in.data() + b * interval };
        engine->process (channels, 1, static_cast<int> (interval));
        if (b < settle)
            continue;
        // A non-negative detection counts as voiced. When unvoiced, confidence must be exactly 0.
        if (engine->detectedMidi() >= 0.0f)
        {
            ++voicedCount;
            detected.push_back (engine->detectedMidi());
            EXPECT_GT (engine->confidence(), 0.0f);
        }
        else
        {
            EXPECT_EQ (engine->confidence(), 0.0f);
        }
    }
    // The voiced share among the 80 blocks that are read.
    const double share = static_cast<double> (voicedCount) / (blocks - settle);
    RecordProperty ("voicedShare", std::to_string (share));
    if (c.voiced)
    {
        EXPECT_GT (share, 0.9) << c.name;
        ASSERT_FALSE (detected.empty());
        std::sort (detected.begin(), detected.end());
        // The median of the sorted detections, against the sine's exact MIDI pitch.
        const double cents = centsOff (detected[detected.size() / 2], hzToMidi (c.hz));
        RecordProperty ("medianCentsError", std::to_string (cents));
        EXPECT_NEAR (cents, 0.0, c.noiseAmplitude > 0.0 ? 20.0 : 5.0) << c.name;
    }
    else
    {
        EXPECT_LT (share, 0.1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PitchEngineDetection,
    ::testing::Values (
        //            name                        hz     amplitude noise tracking voiced
        DetectionCase { "lowVoiceAt60Hz",         60.0,  0.5,      0.0,  0.5f,    true },
        DetectionCase { "below55HzIsOutOfRange",  50.0,  0.5,      0.0,  0.5f,    false },
        DetectionCase { "quietVoiceAboveFloor",   440.0, 3.0e-4,   0.0,  0.5f,    true },
        DetectionCase { "belowTheSilenceFloor",   440.0, 1.0e-4,   0.0,  0.5f,    false },
        DetectionCase { "noisyVoiceTolerant",     220.0, 0.5,      1.0,  1.0f,    true },
        DetectionCase { "noisyVoiceStrict",       220.0, 0.5,      1.0,  0.0f,    false }),
    detectionCaseName);

TEST (PitchEngine, DetectsWhileOffOnlyWhenAskedTo)
{
    zel::PitchParameters p;
    p.enabled = false;
    const auto tone = noteTone (64.0, 12000);
    auto engine = makeEngine (rate48k, p);
    // Disabled, with default analysis, nothing is detected.
    runMono (*engine, tone);
    EXPECT_EQ (engine->detectedMidi(), -1.0f);

    p.analyseWhenBypassed = true;
    engine->setParameters (p);
    // The second run continues on the same engine, so the audio still in its delay line comes from
    // the first run.
    const auto out = runMono (*engine, tone);
    EXPECT_NEAR (engine->detectedMidi(), 64.0f, 0.05f);
    EXPECT_GT (engine->confidence(), 0.8f);
    // The second output equals the second half of the delayed concatenation: its first 2048
    // samples are the first tone's tail.
    const auto both = delayed (concatenate (tone, tone), 2048);
    EXPECT_EQ (out, Signal (both.begin() + 12000, both.end())) << "detection alone never changes the audio";
}

// --- Bad input and parameters ------------------------------------------------------

TEST (PitchEngine, NonFiniteAndHugeSamplesStayBoundedAndTheUnitRecovers)
{
    // 1.5 s of a 30-cents-sharp tone, with 600 samples from 20000 cycling through six non-finite
    // or huge values.
    auto in = noteTone (57.3, 72000);
    const float bad[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 1.0e6f };
    for (std::size_t n = 20000; n < 20600; ++n)
        in[n] = bad[n % 6];
    // The right channel also gets 50 NaNs of its own at 30000, where the left channel is clean.
    auto right = in;
    for (std::size_t n = 30000; n < 30050; ++n)
        right[n] = notANumber;

    auto engine = makeEngine (rate48k, correctionParameters());
    auto left = in;
    // Blocks of 256 samples; the last block takes whatever is left.
    for (std::size_t start = 0; start < in.size(); start += 256)
    {
        const int n = static_cast<int> (std::min<std::size_t> (256, in.size() - start));
        float* channels[] = { left.data() + start, right.data() + start };
        engine->process (channels, 2, n);
    }
    for (const auto* s : { &left, &right })
    {
        ASSERT_TRUE (allFinite (*s));
        // Both channels must stay finite and within a peak of 24, even through the damage.
        EXPECT_LE (peak (*s), 24.0);
    }
    // From 45000 (0.94 s) on, both channels must again be corrected to 57 within 4 cents.
    EXPECT_NEAR (centsOff (medianPitchMidi (left, rate48k, 45000, 72000), 57.0), 0.0, 4.0);
    EXPECT_NEAR (centsOff (medianPitchMidi (right, rate48k, 45000, 72000), 57.0), 0.0, 4.0);
}

// --- Channels and block sizes ------------------------------------------------------

namespace
{
// Fresh engine; both channels are processed together in blocks of the given size, and the last
// block may be shorter.
Stereo runStereo (const zel::PitchParameters& p, Stereo s, std::size_t blockSize)
{
    auto engine = makeEngine (rate48k, p);
    for (std::size_t start = 0; start < s.left.size(); start += blockSize)
    {
        const int n = static_cast<int> (std::min (blockSize, s.left.size() - start));
        float* channels[] = { s.left.data() + start, s.right.data() + start };
        engine->process (channels, 2, n);
    }
    return s;
}

// 20 ms retune, 30 cents of vibrato and a half-semitone transpose, so glide, vibrato and a
// fractional shift all run at once.
zel::PitchParameters busyParameters()
{
    auto p = correctionParameters();
    p.retuneMs = 20.0f;
    p.vibratoCents = 30.0f;
    p.transposeSemitones = 0.5f;
    return p;
}
} // namespace

TEST (PitchEngine, SecondChannelDoesNotChangeTheFirst)
{
    const auto p = busyParameters();
    const auto voice = toneFollowing (noteWithVibrato (58.3, 40.0, 4.5, rate48k, 24000), rate48k);
    // The right channel is independent noise, which must not sway the left result.
    const Stereo in { voice, whiteNoise (voice.size(), 0.1, 7) };
    // The left channel of the stereo run must equal a mono run on the same voice, bit for bit.
    EXPECT_EQ (runStereo (p, in, in.left.size()).left, runMono (rate48k, p, voice));
}

TEST (PitchEngine, SecondChannelGetsTheSameShiftAndOtherChannelsAreLeftAlone)
{
    const auto p = busyParameters();
    const auto voice = toneFollowing (noteWithVibrato (58.3, 40.0, 4.5, rate48k, 24000), rate48k);
    Signal half (voice.size());
    for (std::size_t n = 0; n < voice.size(); ++n)
        half[n] = 0.5f * voice[n];

    auto left = voice, right = half, third = half;
    auto engine = makeEngine (rate48k, p);
    float* channels[] = { left.data(), right.data(), third.data() };
    // Three channels in one call: only the first two are processed.
    engine->process (channels, 3, static_cast<int> (voice.size()));
    EXPECT_EQ (third, half);
    EXPECT_EQ (left, runMono (rate48k, p, voice));
    double worst = 0.0;
    for (std::size_t n = 0; n < voice.size(); ++n)
        worst = std::max (worst, std::abs (static_cast<double> (right[n]) - 0.5 * left[n]));
    EXPECT_LT (worst, 1.0e-5);
    EXPECT_GT (rms (left, 12000, 24000), 0.1) << "the channels carry the shifted voice";

    // A null second channel reads as silence and is not written.
    auto alone = voice;
    // The second pointer is null.
    float* withNull[] = { alone.data(), nullptr };
    auto other = makeEngine (rate48k, p);
    other->process (withNull, 2, static_cast<int> (alone.size()));
    // The result equals the left channel of the three-channel run, so only the first channel
    // drives the shift.
    EXPECT_EQ (alone, left);

    // Nothing to do: no pointer, no channels or no samples change nothing.
    auto untouched = voice;
    float* one[] = { untouched.data() };
    // Null channel array, zero channels and zero samples, one call each. None of them may touch
    // the buffer.
    other->process (nullptr, 1, 100);
    other->process (one, 0, 100);
    other->process (one, 1, 0);
    EXPECT_EQ (untouched, voice);
}

namespace zeltest
{
// Specializes the contract that UnitContractTest reads: block-size renders, bad parameter cases
// and a render used to compare them.
template <>
struct UnitContract<zel::PitchEngine> : UnitContractDefaults
{
    using Parameters = zel::PitchParameters;
    // These names shadow the file-scope constants of the same names inside this struct, and the
    // bad-case lambdas use them.
    static constexpr float notANumber = nan;
    static constexpr float infinity = inf;

    // A gliding, vibrato-laden voice corrected with vibrato added: mono, then stereo.
    static constexpr std::size_t blockVariants = 2;
    static Channels renderInBlocks (std::size_t variant, std::size_t block)
    {
        const auto p = busyParameters();
        const auto voice = toneFollowing (noteWithVibrato (58.3, 40.0, 4.5, rate48k, 24000), rate48k);
        // Block sizes larger than the signal are cut to its length.
        block = std::min (block, voice.size());
        if (variant == 0)
            return { ::runMono (rate48k, p, voice, block) };
        // The same voice and noise as the stereo isolation test.
        const auto stereo = runStereo (p, { voice, whiteNoise (voice.size(), 0.1, 7) }, block);
        return { stereo.left, stereo.right };
    }

    static Parameters badBase() { return correctionParameters(); }

    // Each entry holds a name, an edit that sets a bad value, and an edit that sets a legal
    // counterpart. For example, retune 0.05 pairs with 0, amount 5 with 1, transpose 40 with 12,
    // MIDI 300 with 127, key −1 with 11, scale 9 with 5, and mask 0xFFFF with 0x0FFF. A companion
    // field is set in both edits so the bad field is audible: transpose for amount, vibrato depth
    // for its rate, scale 1 for the key, and a custom mask for the scale.
    static std::vector<ParameterCase<Parameters>> badCases()
    {
        return {
            { "retune NaN", [] (auto& p) { p.retuneMs = notANumber; }, [] (auto& p) { p.retuneMs = Parameters {}.retuneMs; } },
            { "retune tiny", [] (auto& p) { p.retuneMs = 0.05f; }, [] (auto& p) { p.retuneMs = 0.0f; } },
            { "amount NaN", [] (auto& p) { p.amount = notANumber; p.transposeSemitones = 1.0f; }, [] (auto& p) { p.amount = 1.0f; p.transposeSemitones = 1.0f; } },
            { "amount 5", [] (auto& p) { p.amount = 5.0f; p.transposeSemitones = 1.0f; }, [] (auto& p) { p.amount = 1.0f; p.transposeSemitones = 1.0f; } },
            { "humanize Inf", [] (auto& p) { p.humanize = infinity; }, [] (auto& p) { p.humanize = Parameters {}.humanize; } },
            { "tracking -Inf", [] (auto& p) { p.tracking = -infinity; }, [] (auto& p) { p.tracking = Parameters {}.tracking; } },
            { "transpose NaN", [] (auto& p) { p.transposeSemitones = notANumber; }, [] (auto& p) { p.transposeSemitones = Parameters {}.transposeSemitones; } },
            { "transpose 40", [] (auto& p) { p.transposeSemitones = 40.0f; }, [] (auto& p) { p.transposeSemitones = 12.0f; } },
            { "vibrato NaN", [] (auto& p) { p.vibratoCents = notANumber; }, [] (auto& p) { p.vibratoCents = Parameters {}.vibratoCents; } },
            { "vibrato rate Inf", [] (auto& p) { p.vibratoCents = 40.0f; p.vibratoRateHz = infinity; }, [] (auto& p) { p.vibratoCents = 40.0f; p.vibratoRateHz = 5.0f; } },
            { "midi NaN", [] (auto& p) { p.midiTargetMidi = notANumber; }, [] (auto& p) { p.midiTargetMidi = Parameters {}.midiTargetMidi; } },
            { "midi 300", [] (auto& p) { p.midiTargetMidi = 300.0f; }, [] (auto& p) { p.midiTargetMidi = 127.0f; } },
            { "key -1", [] (auto& p) { p.scale = 1; p.key = -1; }, [] (auto& p) { p.scale = 1; p.key = 11; } },
            { "scale 9", [] (auto& p) { p.scale = 9; p.customMask = 0x090; }, [] (auto& p) { p.scale = 5; p.customMask = 0x090; } },
            { "mask 0xFFFF", [] (auto& p) { p.scale = 5; p.customMask = 0xFFFF; }, [] (auto& p) { p.scale = 5; p.customMask = 0x0FFF; } },
        };
    }

    // Noise on the tone puts detection near its threshold, so tracking matters too.
    static Signal renderWith (const Parameters& p)
    {
        // 0.5 s of a 30-cents-sharp tone with noise of amplitude 0.3 from seed 11.
        auto in = noteTone (57.3, 24000);
        const auto noise = whiteNoise (in.size(), 0.3, 11);
        for (std::size_t n = 0; n < in.size(); ++n)
            in[n] += noise[n];
        return ::runMono (rate48k, p, in);
    }
};

// Runs the generic contract tests on PitchEngine using the hooks above.
INSTANTIATE_TYPED_TEST_SUITE_P (Pitch, UnitContractTest, zel::PitchEngine);
} // namespace zeltest
