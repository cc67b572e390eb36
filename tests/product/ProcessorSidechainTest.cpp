#include "ProcessorHarness.h"

using namespace zeltest;

// The gate's external key: read from the host buffer's sidechain channels, and
// treated as absent when the host hands over fewer channels than the layout has.

class ProcessorSidechain : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        Host host (*processor);
        host.set ("gate.enabled", 1.0f);
        host.set ("gate.external", 1.0f);
        host.prepare (48000.0, 512);
    }

    // Output level of a loud main signal with the given key level, through a
    // host buffer of `channels` channels.
    double outputRms (int channels, float keyAmplitude)
    {
        const auto tone = sine (440.0, 48000.0, 512, 0.5);
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        double level = 0.0;
        for (int b = 0; b < 40; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, c < 2 ? tone[static_cast<size_t> (i)] : keyAmplitude * tone[static_cast<size_t> (i)]);
            processor->processBlock (buffer, midi);
            level = rms (Signal (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512));
        }
        return level;
    }
};

TEST_F (ProcessorSidechain, ExternalKeyOpensAndClosesTheGate)
{
    EXPECT_LT (toDb (outputRms (4, 0.0f)), -60.0);
    EXPECT_FALSE (processor->gateOpen.load());
    EXPECT_GT (toDb (outputRms (4, 1.0f)), -10.0);
    EXPECT_TRUE (processor->gateOpen.load());
    // A mono key in the third channel alone.
    EXPECT_LT (toDb (outputRms (3, 0.0f)), -60.0);
    EXPECT_GT (toDb (outputRms (3, 1.0f)), -10.0);
}

// The layout promises a stereo sidechain but the buffer holds only the main
// channels: no sidechain is read, and the gate keys on its own input.
TEST_F (ProcessorSidechain, MissingSidechainChannelsCountAsAbsent)
{
    EXPECT_GT (toDb (outputRms (2, 0.0f)), -10.0);
    EXPECT_TRUE (processor->gateOpen.load());
}
