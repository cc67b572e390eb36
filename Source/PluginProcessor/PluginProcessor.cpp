#include "PluginProcessor/PluginProcessor.h"
#include "PluginEditor/PluginEditor.h"

ZelVoxProcessor::ZelVoxProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "ZelVoxState", createLayout())
{
    for (const auto& spec : zel::parameterSpecs)
        raw[static_cast<size_t> (&spec - zel::parameterSpecs)] = parameters.getRawParameterValue (spec.id);
}

ZelVoxProcessor::~ZelVoxProcessor() = default;

const juce::String ZelVoxProcessor::getName() const { return "ZelVox+"; }

void ZelVoxProcessor::prepareToPlay (double, int) {}
void ZelVoxProcessor::releaseResources() {}

void ZelVoxProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void ZelVoxProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double ZelVoxProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZelVoxProcessor::acceptsMidi() const { return true; }
bool ZelVoxProcessor::producesMidi() const { return false; }
bool ZelVoxProcessor::isMidiEffect() const { return false; }
void ZelVoxProcessor::reset() {}

juce::AudioProcessorEditor* ZelVoxProcessor::createEditor() { return new ZelVoxEditor (*this); }
bool ZelVoxProcessor::hasEditor() const { return true; }

int ZelVoxProcessor::getNumPrograms() { return 1; }
int ZelVoxProcessor::getCurrentProgram() { return currentProgram.load(); }
void ZelVoxProcessor::setCurrentProgram (int) {}
const juce::String ZelVoxProcessor::getProgramName (int) { return {}; }
void ZelVoxProcessor::changeProgramName (int, const juce::String&) {}

void ZelVoxProcessor::getStateInformation (juce::MemoryBlock&) {}
void ZelVoxProcessor::setStateInformation (const void*, int) {}

bool ZelVoxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != output)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        if (! (sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono()
               || sidechain == juce::AudioChannelSet::stereo()))
            return false;
    }
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelVoxProcessor();
}
