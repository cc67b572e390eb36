#include "ProcessorHarness.h"

#include <cmath>

using namespace zeltest;

// Meters, the gate flag and the analyser frames the editor reads.

TEST_F (ProcessorFixture, MetersFollowTheSignal)
{
    Host host (*processor);
    host.set ("inputGain", 6.0f);
    host.set ("gate.enabled", 1.0f);
    host.set ("comp.threshold", -30.0f);
    host.prepare();

    const Stereo loud (sine (440.0, 48000.0, 12000, 0.25));
    const auto output = host.render (loud, 512);
    EXPECT_NEAR (processor->meterInput.load(), 0.25f * std::pow (10.0f, 0.3f), 0.01f);
    EXPECT_NEAR (processor->meterOutput.load(), peak (output.left, output.size() - 512), 1.0e-6);
    EXPECT_TRUE (processor->gateOpen.load());
    EXPECT_GT (processor->meterGateInput.load(), -45.0f);
    EXPECT_EQ (processor->meterComp.load(), 0.0f); // compressor off

    host.set ("comp.enabled", 1.0f);
    host.render (loud, 512);
    EXPECT_GT (processor->meterComp.load(), 3.0f);

    // Off again: the meter reads 0 from the next block, while the stage fades.
    host.set ("comp.enabled", 0.0f);
    host.render (Stereo (sine (440.0, 48000.0, 64, 0.25)), 64);
    EXPECT_EQ (processor->meterComp.load(), 0.0f);

    host.render (Stereo (silence (48000)), 512);
    EXPECT_FALSE (processor->gateOpen.load());
    EXPECT_LT (processor->meterGateInput.load(), -90.0f);
    EXPECT_EQ (processor->meterInput.load(), 0.0f);
    EXPECT_EQ (processor->meterOutput.load(), 0.0f);
}

// While host-bypassed the gate's meters keep moving; the compressor's stays.
TEST_F (ProcessorFixture, GateMetersRunWhileBypassed)
{
    Host host (*processor);
    host.set ("gate.enabled", 1.0f);
    host.set ("comp.enabled", 1.0f);
    host.set ("comp.threshold", -30.0f);
    host.prepare();
    host.render (Stereo (sine (440.0, 48000.0, 12000, 0.25)), 512);
    const float compReading = processor->meterComp.load();
    ASSERT_GT (compReading, 3.0f);

    host.bypassed = true;
    host.render (Stereo (silence (48000)), 512);
    EXPECT_LT (processor->meterGateInput.load(), -90.0f);
    EXPECT_FALSE (processor->gateOpen.load());
    EXPECT_EQ (processor->meterComp.load(), compReading);
}

// The pitch meters show the sung note with the editor open even while correction
// is off, and -1 on silence.
TEST_F (ProcessorFixture, PitchMetersWithTheEditorOpen)
{
    Host host (*processor);
    host.prepare();
    processor->editorVisible = true;
    host.render (Stereo (harmonicTone (220.0, 48000.0, 24000, 6, 0.4)), 512);
    EXPECT_NEAR (processor->meterPitch.load(), 57.0f, 0.2f);
    EXPECT_GT (processor->meterConfidence.load(), 0.5f);

    host.render (Stereo (silence (24000)), 512);
    EXPECT_EQ (processor->meterPitch.load(), -1.0f);
}

namespace
{
// A slow ramp, so a sample's value tells when it was played.
Stereo timeStamped (size_t samples)
{
    Signal left (samples), right (samples);
    for (size_t i = 0; i < samples; ++i)
    {
        left[i] = static_cast<float> (i) * 1.0e-5f;
        right[i] = left[i] * 0.5f;
    }
    return { left, right };
}

constexpr size_t eqInputDelay = 2048 + 960; // the pitch unit's and the gate's latency at 48 kHz
}

// Frames are 2048 samples of the equaliser's mono input and output, fed only while
// the page shows; a frame waits until taken and newer ones are dropped meanwhile.
TEST_F (ProcessorFixture, AnalyserFramesOnlyWhenShownAndTaken)
{
    Host host (*processor);
    host.prepare();
    zel::AnalyzerFIFO::Frame in {}, out {};
    const auto signal = timeStamped (40000);
    auto slice = [&] (size_t from, size_t length)
    {
        Stereo s;
        s.left.assign (signal.left.begin() + static_cast<long> (from), signal.left.begin() + static_cast<long> (from + length));
        s.right.assign (signal.right.begin() + static_cast<long> (from), signal.right.begin() + static_cast<long> (from + length));
        return s;
    };

    host.render (slice (0, 4096), 512); // page hidden
    EXPECT_FALSE (processor->readEQFrame (in, out));

    processor->eqAnalyzerVisible = true;
    host.render (slice (4096, 2047), 512);
    EXPECT_FALSE (processor->readEQFrame (in, out));
    host.render (slice (6143, 1), 1);
    ASSERT_TRUE (processor->readEQFrame (in, out));
    EXPECT_FALSE (processor->readEQFrame (in, out)); // taken

    // Mono mix of the equaliser's input: (left + right) / 2, seen after the gate
    // and the pitch unit; with the equaliser off the output frame is the same.
    for (size_t k : { size_t (0), size_t (1000), size_t (2047) })
    {
        EXPECT_NEAR (in[k], 0.75f * signal.left[4096 + k - eqInputDelay], 1.0e-6) << k;
        EXPECT_NEAR (out[k], in[k], 1.0e-6) << k;
    }

    // Two frames' worth without reading: the first waits, the second is dropped.
    host.render (slice (6144, 4096), 512);
    ASSERT_TRUE (processor->readEQFrame (in, out));
    EXPECT_NEAR (in[0], 0.75f * signal.left[6144 - eqInputDelay], 1.0e-6);

    // Hiding drops the partly filled frame: 1000 shown, 5000 hidden, then a whole
    // new frame of audio from after the page came back, never old and new joined.
    host.render (slice (10240, 1000), 500);
    processor->eqAnalyzerVisible = false;
    host.render (slice (11240, 5000), 500);
    EXPECT_FALSE (processor->readEQFrame (in, out));
    processor->eqAnalyzerVisible = true;
    host.render (slice (16240, 1048), 524);
    EXPECT_FALSE (processor->readEQFrame (in, out));
    host.render (slice (17288, 1000), 500);
    ASSERT_TRUE (processor->readEQFrame (in, out));
    EXPECT_NEAR (in[0], 0.75f * signal.left[16240 - eqInputDelay], 1.0e-6);
    EXPECT_NEAR (in[2047], 0.75f * signal.left[18287 - eqInputDelay], 1.0e-6);

    // With the equaliser boosting, output and input frames differ.
    host.set ("eq.enabled", 1.0f);
    host.set ("eq.b1.type", 1.0f); // low shelf: lifts the slow ramp
    host.set ("eq.b1.gain", 12.0f);
    host.render (slice (18288, 8192), 512);
    ASSERT_TRUE (processor->readEQFrame (in, out)); // may still hold the glide in
    host.render (slice (26480, 4096), 512);
    ASSERT_TRUE (processor->readEQFrame (in, out));
    EXPECT_GT (std::abs (out[1000] - in[1000]), 1.0e-3);
}

// A mono bus feeds the analyser with channel 0 alone.
TEST_F (ProcessorFixture, MonoBusFeedsTheAnalyserWithChannelZero)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 512);
    processor->eqAnalyzerVisible = true;

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 12; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, static_cast<float> (b * 512 + i) * 1.0e-5f);
        processor->processBlock (buffer, midi);
    }
    zel::AnalyzerFIFO::Frame in {}, out {};
    ASSERT_TRUE (processor->readEQFrame (in, out));
    // The frame covering samples 0..2047 was taken first: silence before the delay.
    EXPECT_EQ (in[100], 0.0f);
    ASSERT_FALSE (processor->readEQFrame (in, out));
    for (int b = 12; b < 16; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, static_cast<float> (b * 512 + i) * 1.0e-5f);
        processor->processBlock (buffer, midi);
    }
    ASSERT_TRUE (processor->readEQFrame (in, out));
    EXPECT_NEAR (in[0], static_cast<float> (3 * 2048 - eqInputDelay) * 1.0e-5f, 1.0e-6);
}
