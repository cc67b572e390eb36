#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "Parameters/ParameterTable.h"

// The host-facing audio processor of ZelVox+: the parameter tree built from the
// parameter table, the vocal chain and everything the editor reads.
class ZelVoxProcessor : public juce::AudioProcessor
{
public:
    ZelVoxProcessor();
    ~ZelVoxProcessor() override;

    // Read by the editor; written by the audio thread after every chunk.
    std::atomic<float> meterGateInput { -120.0f };
    std::atomic<float> meterGateDetector { -120.0f };
    std::atomic<float> meterGateReduction { 0.0f };
    std::atomic<float> meterGateNoise { -70.0f };
    std::atomic<float> meterGateThreshold { -40.0f };
    std::atomic<bool> gateOpen { false };

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> editorVisible { false };
    std::atomic<bool> eqAnalyzerVisible { false };

    std::atomic<float> meterInput { 0.0f };
    std::atomic<float> meterOutput { 0.0f };
    std::atomic<float> meterComp { 0.0f };
    std::atomic<float> meterDeEss { 0.0f };
    std::atomic<float> meterPitch { -1.0f };
    std::atomic<float> meterTarget { -1.0f };
    std::atomic<float> meterConfidence { 0.0f };

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    // Turns any parameter change, from any thread, into one flag for the audio thread.
    struct ParameterChanges : public juce::AudioProcessorValueTreeState::Listener
    {
        explicit ParameterChanges (juce::AudioProcessorValueTreeState& tree);
        ~ParameterChanges() override;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        juce::AudioProcessorValueTreeState& state;
        std::atomic<bool> dirty { true };
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    std::array<std::atomic<float>*, zel::ParameterCount> raw {};
    ParameterChanges parameterChanges { parameters };

    std::atomic<int> currentProgram { 0 };

    // Lets tests see the dirty flag without widening the processor's surface.
    friend struct ZelVoxProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelVoxProcessor)
};
