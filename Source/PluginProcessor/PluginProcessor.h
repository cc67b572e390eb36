#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "AnalyzerFIFO/AnalyzerFIFO.h"
#include "GateEngine/GateEngine.h"
#include "Parameters/ParameterTable.h"
#include "PitchEngine/PitchEngine.h"
#include "ZelDSP/ZelComp.h"
#include "ZelDSP/ZelDeEss.h"
#include "ZelDSP/ZelSat.h"
#include "ZelEQ/ZelEQ.h"
#include "ZelEffects/ZelDelay.h"
#include "ZelEffects/ZelDrive.h"
#include "ZelEffects/ZelVerb.h"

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

    // Writes and loads a user preset file (the state XML as plain text).
    bool saveUserPreset (const juce::File& file);
    bool loadUserPreset (const juce::File& file);

    // Takes the waiting equaliser analysis frame (input, output); false when none waits.
    bool readEQFrame (zel::AnalyzerFIFO::Frame& input, zel::AnalyzerFIFO::Frame& output) noexcept
    {
        return analyzer.read (input, output);
    }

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

    // Whole-sample latency line that keeps a side signal aligned with the wet path.
    // Sized in prepare; process never allocates. At most two channels; input and
    // output are always different buffers.
    struct Delay
    {
        std::array<std::vector<float>, 2> ring;
        int index = 0;
        int length = 0;

        void prepare (int samples);
        void reset() noexcept;
        void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                      int channels, int samples) noexcept;
    };

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void updateDSP();
    void processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypass);
    void applyMidiEvent (const juce::MidiMessageMetadata& event);
    void processChunk (juce::AudioBuffer<float>& chunk, bool bypassed);
    void processEQ (juce::AudioBuffer<float>& chunk);
    void processComp (juce::AudioBuffer<float>& chunk);
    void processDeEss (juce::AudioBuffer<float>& chunk);
    void processSat (juce::AudioBuffer<float>& chunk);
    void processDrive (juce::AudioBuffer<float>& chunk);
    void restoreState (const juce::ValueTree& state);

    std::array<std::atomic<float>*, zel::ParameterCount> raw {};
    ParameterChanges parameterChanges { parameters };
    std::array<float, zel::ParameterCount> appliedValues {};
    bool haveAppliedValues = false;
    bool appliedEditorVisible = false;
    bool appliedBypass = false;
    double appliedTempo = 120.0;

    zel::GateEngine gate;
    zel::GateParameters gateParameters;
    bool hostBypassed = false;
    std::array<const float*, 2> sidechainPointers {};
    int sidechainChannels = 0;

    zel::PitchEngine pitch;
    zel::PitchParameters pitchParameters;
    zel::ZelComp comp;
    zel::ZelSat sat;
    zel::ZelDeEss deess;
    zel::ZelEQ eq;
    zel::ZelVerb verb;
    zel::ZelDelay delay;
    zel::ZelDrive drive;
    zel::AnalyzerFIFO analyzer;
    bool analyzerFeeding = false; // the last chunk fed the analyser (audio thread)

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling, driveOversampling;
    Delay dryDelay, satDelay, hostBypassDelay, driveDelay;
    juce::AudioBuffer<float> dryBuffer, satDry, moduleDry, hostDryBuffer, driveDry, eqInput;
    Smoother inputGain, outputGain, globalMix, satBlend, compBlend, deessBlend, hostResumeBlend, driveBlend;

    double currentRate = 48000.0;
    int maximumBlock = 512;
    int satLatency = 0, driveLatency = 0;
    int hostResumeWarmup = 0;
    float midiTarget = -1.0f;
    std::array<bool, 128> heldNotes {};
    std::atomic<int> currentProgram { 0 };
    bool prepared = false;
    bool satWasRunning = false, compWasRunning = false, deessWasRunning = false, driveWasRunning = false;
    bool effectsWereBypassed = false;

    // Let tests see the dirty flag, the units and their kept structures without
    // widening the processor's surface.
    friend struct ZelVoxProcessorTestAccess;
    friend struct ZelVoxProcessorUnitAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelVoxProcessor)
};
