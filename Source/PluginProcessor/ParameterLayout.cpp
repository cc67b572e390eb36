/*
 * Builds one host parameter for each entry of zel::parameterSpecs, picking the parameter type from
 * the entry's kind. ParameterChanges registers as a listener on every spec ID in its constructor
 * and removes itself in its destructor. Any change raises the dirty flag, which updateDSP
 * exchanges to decide whether to copy the values again.
 */
#include "PluginProcessor/PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout ZelVoxProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : zel::parameterSpecs)
    {
        // Every parameter ID carries version hint 1.
        const juce::ParameterID id { spec.id, 1 };

        switch (spec.kind)
        {
            case zel::ParameterKind::Float:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name,
                    juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step, spec.skew, false),
                    spec.initial,
                    juce::AudioParameterFloatAttributes().withLabel (spec.unit)));
                break;

            case zel::ParameterKind::Bool:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.initial > 0.5f));
                break;

            case zel::ParameterKind::Choice:
                // Choices come from a '|'-separated string; the initial value is truncated to an
                // item index.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, spec.name,
                    juce::StringArray::fromTokens (spec.choices, "|", ""),
                    static_cast<int> (spec.initial)));
                break;

            case zel::ParameterKind::Int:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, spec.name,
                    static_cast<int> (spec.minimum), static_cast<int> (spec.maximum),
                    static_cast<int> (spec.initial)));
                break;

            // A spec of any other kind adds no parameter.
            default:
                break;
        }
    }

    return layout;
}

ZelVoxProcessor::ParameterChanges::ParameterChanges (juce::AudioProcessorValueTreeState& tree)
    : state (tree)
{
    for (const auto& spec : zel::parameterSpecs)
        state.addParameterListener (spec.id, this);
}

ZelVoxProcessor::ParameterChanges::~ParameterChanges()
{
    for (const auto& spec : zel::parameterSpecs)
        state.removeParameterListener (spec.id, this);
}

void ZelVoxProcessor::ParameterChanges::parameterChanged (const juce::String&, float)
{
    // The name and value are ignored; this may be called off the audio thread, and the atomic flag
    // is all that passes the change to updateDSP.
    dirty.store (true);
}
