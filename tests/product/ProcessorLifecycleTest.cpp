/*
 * Checks the processor's life cycle and the answers it gives the host, all through the harness's
 * Host or direct calls on a fresh fixture processor. It covers the reported latency per sample
 * rate against the real impulse delay, and the fallbacks for unusable rates and blocks. It also
 * covers pass-through before prepare and after release, a mono bus layout, the tail length as
 * delay and reverb settings change, the fixed capability answers, and what reset clears.
 * Host::prepare sets the rate and block details before prepareToPlay, and Host::render then feeds
 * host-sized blocks and collects the output.
 */
#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace zeltest;

namespace
{
// One sample rate and the exact latency in samples the processor must report when prepared at it.
struct LatencyCase
{
    double rate;
    int expected;
};
}

// No members of its own: the fixture supplies a fresh processor and the parameter supplies the
// rate.
class ProcessorLatency : public ProcessorFixture, public ::testing::WithParamInterface<LatencyCase>
{
};

// The reported latency is what the chain really delays: an impulse comes out
// exactly that many samples later, untouched, with every module at its default.
TEST_P (ProcessorLatency, ReportedLatencyIsTheImpulseDelay)
{
    const auto [rate, expected] = GetParam();
    Host host (*processor);
    host.prepare (rate, 512);
    // An assertion rather than an expectation, because the input length and the expected impulse
    // position below are built from this value.
    ASSERT_EQ (processor->getLatencySamples(), expected);

    // The impulse sits at sample 700 and the signal is 2000 samples longer than the latency, so
    // the delayed impulse lands inside the render with 1300 samples to spare (at 48 kHz it lands
    // at 3806 of 5106).
    const Stereo input (impulse (static_cast<size_t> (expected) + 2000, 700, 0.5f));
    const auto output = host.render (input, 512);

    // Both channels are compared with the left input because the single-signal Stereo constructor
    // puts the same signal in both.
    for (const auto* channel : { &output.left, &output.right })
    {
        // Nothing may rise above 1e-6 before the delayed impulse, so any early leakage or
        // pre-ringing fails here.
        EXPECT_EQ (firstAbove (*channel, 1.0e-6), 700 + expected);
        // The whole channel must equal the shifted input, so the impulse must also keep its height
        // and gain no smearing.
        EXPECT_LT (maxDifference (*channel, delayed (input.left, static_cast<size_t> (expected))), 1.0e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, ProcessorLatency,
                          ::testing::Values (LatencyCase { 48000.0, 3106 }, LatencyCase { 44100.0, 3028 },
                                             LatencyCase { 96000.0, 6114 }));

// Rates that are not usable fall back to 48 kHz; block sizes below 32 are raised.
TEST_F (ProcessorFixture, PrepareFallsBackForUnusableRatesAndBlocks)
{
    // Zero, one, NaN and infinity as rates, each with a block size of 0.
    for (double rate : { 0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Called directly, without setRateAndBufferSizeDetails, to exercise prepareToPlay's own
        // checks.
        processor->prepareToPlay (rate, 0);
        EXPECT_EQ (processor->getLatencySamples(), latencyAt48k) << rate;

        // Render without Host::prepare, so processing runs on whatever prepareToPlay just set up;
        // 100-sample blocks.
        Host host (*processor);
        const Stereo input (whiteNoise (4000, 0.3, 7));
        const auto output = host.render (input, 100);
        EXPECT_LT (maxDifference (output.left, delayed (input.left, latencyAt48k)), 1.0e-6) << rate;
    }
}

// Before prepare (and after release) the first channels pass unchanged and
// channels beyond the input's are silent; MIDI never comes out.
TEST_F (ProcessorFixture, UnpreparedProcessorPassesAudioThrough)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, -0.5f);
    }
    // A note-on at sample 3 lets the test see that MIDI is removed even while unprepared.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), -0.5f);
    EXPECT_TRUE (midi.isEmpty());

    // Prepare then release must return the processor to the same pass-through state as before any
    // prepare.
    processor->prepareToPlay (48000.0, 64);
    processor->releaseResources();
    processor->processBlock (buffer, midi);
    // The buffer still holds the constants because the first unprepared call left them unchanged.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), -0.5f);
}

// A mono main bus processes channel 0 only and delays it by the latency.
TEST_F (ProcessorFixture, MonoBusProcessesOneChannel)
{
    // A mono main input, the second input bus disabled, and a mono output.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));

    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    // 8192 is exactly 32 blocks of 256, so every copyFrom below reads a full block within the
    // input.
    Signal input = whiteNoise (8192, 0.3, 3), output (input.size());
    for (size_t start = 0; start < input.size(); start += 256)
    {
        buffer.copyFrom (0, 0, input.data() + start, 256);
        processor->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 256, output.begin() + static_cast<long> (start));
    }
    EXPECT_LT (maxDifference (output, delayed (input, latencyAt48k)), 1.0e-6);
}

// The tail is the latency in seconds plus 0.1 s plus the active effect's term: with a 375 ms delay
// at 35 % feedback that is 3106 / 48000 + 0.375 * 8 + 0.1, about 3.165 s.
TEST_F (ProcessorFixture, TailLength)
{
    Host host (*processor);
    host.prepare (48000.0, 512);
    const double latencySeconds = latencyAt48k / 48000.0;
    EXPECT_NEAR (processor->getTailLengthSeconds(), latencySeconds + 0.1, 1.0e-9);

    host.set ("delay.enabled", 1.0f);
    host.set ("delay.time", 375.0f);
    host.set ("delay.feedback", 35.0f);
    // The tail follows parameter changes at once, without a new prepare.
    EXPECT_NEAR (processor->getTailLengthSeconds(), latencySeconds + 0.375 * 8 + 0.1, 1.0e-5);

    host.set ("delay.feedback", 0.0f);
    host.set ("delay.sync", 1.0f);
    EXPECT_NEAR (processor->getTailLengthSeconds(), latencySeconds + 12.0 + 0.1, 1.0e-5);

    host.set ("delay.enabled", 0.0f);
    host.set ("verb.enabled", 1.0f);
    // The reverb defaults are read from the tree, so the expected tail is decay * 1.5 seconds plus
    // predelay in milliseconds.
    const double expected = latencySeconds + host.get ("verb.decay") * 1.5 + host.get ("verb.predelay") * 0.001 + 0.1;
    EXPECT_NEAR (processor->getTailLengthSeconds(), expected, 1.0e-5);
}

TEST_F (ProcessorFixture, FixedAnswers)
{
    EXPECT_EQ (processor->getName(), "ZelVox+");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2); // the sidechain starts disabled
}

// reset clears the signal and the level meters but leaves the gate's meters.
TEST_F (ProcessorFixture, ResetClearsSignalStateButKeepsGateMeters)
{
    Host host (*processor);
    host.prepare();
    host.set ("gate.enabled", 1.0f);
    const Stereo loud (sine (440.0, 48000.0, 8192, 0.5));
    // The gate is enabled after prepare, so the loud sine runs with the gate active and fills the
    // meters that are asserted next.
    host.render (loud, 512);
    const float gateInput = processor->meterGateInput.load();
    ASSERT_GT (gateInput, -20.0f);
    ASSERT_TRUE (processor->gateOpen.load());
    ASSERT_GT (processor->meterInput.load(), 0.4f);

    processor->reset();
    EXPECT_EQ (processor->meterInput.load(), 0.0f);
    EXPECT_EQ (processor->meterOutput.load(), 0.0f);
    // The pitch meter returns to -1, not 0.
    EXPECT_EQ (processor->meterPitch.load(), -1.0f);
    EXPECT_EQ (processor->meterGateInput.load(), gateInput);
    EXPECT_TRUE (processor->gateOpen.load());

    // Nothing of the old signal is left in the latency lines.
    const auto after = host.render (Stereo (silence (4096)), 512);
    // Exactly zero over 4096 samples, longer than the 3106-sample latency, so any old signal left
    // in the delay lines would show.
    EXPECT_EQ (peak (after.left), 0.0);
}
