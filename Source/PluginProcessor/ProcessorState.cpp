#include "PluginProcessor/PluginProcessor.h"
#include "State/StateText.h"
#include "Presets/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

// The "ZelVoxState" document (host state blocks and ".zelvox" preset files) and
// the factory programs. Every way of loading ends in one computed set of final
// values that is written once per parameter, so the audio thread never runs a
// block with a parameter at some value in between (a reset to defaults first
// would cut reverb and delay tails and dip crossfaded stages on every load).

namespace
{
    const char* const brandText = "Vandrel Co: Project Ombrix";

    using ParameterValues = std::array<float, zel::ParameterCount>;

    // Table row of a parameter id; -1 when the id is unknown. Exact comparison.
    int indexOfParameter (std::string_view id)
    {
        static const auto table = []
        {
            std::unordered_map<std::string_view, int> map;
            for (int i = 0; i < static_cast<int> (zel::ParameterCount); ++i)
                map.emplace (zel::parameterSpecs[i].id, i);
            return map;
        }();

        const auto found = table.find (id);
        return found != table.end() ? found->second : -1;
    }

    ParameterValues tableDefaults()
    {
        ParameterValues values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = zel::parameterSpecs[i].initial;
        return values;
    }

    float clampToRange (size_t index, float value)
    {
        const auto& spec = zel::parameterSpecs[index];
        return std::clamp (value, spec.minimum, spec.maximum);
    }

    // A known id with a finite value sets that parameter, clamped to its range;
    // any other entry is skipped.
    void applyEntry (ParameterValues& values, std::string_view id, float value)
    {
        const int row = indexOfParameter (id);
        if (row >= 0 && std::isfinite (value))
            values[static_cast<size_t> (row)] = clampToRange (static_cast<size_t> (row), value);
    }

    bool isSongKeySetting (size_t index)
    {
        return index == zel::TuneKey || index == zel::TuneScale || index == zel::TuneMask;
    }

    // Sets each parameter once, through its normalised value, notifying the
    // host, without a change gesture.
    void setParameterValues (juce::AudioProcessorValueTreeState& tree, const ParameterValues& values,
                             bool keepSongKey)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (keepSongKey && isSongKeySetting (i))
                continue;

            if (auto* parameter = tree.getParameter (zel::parameterSpecs[i].id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
    }

    // The document of the current parameters. The program and the maker's line
    // go on a copy only: the live tree never carries them.
    std::unique_ptr<juce::XmlElement> makeDocument (juce::AudioProcessorValueTreeState& tree, int program)
    {
        auto state = tree.copyState();
        state.setProperty ("factoryProgram", program, nullptr);
        state.setProperty ("brand", brandText, nullptr);
        return state.createXml();
    }

    // Value trees have no text nodes; they are dropped rather than let the
    // conversion produce invalid children. Checked text is only a few levels
    // deep, so the recursion is bounded.
    void dropTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();
        for (auto* child : element.getChildIterator())
            dropTextElements (*child);
    }

    // The one path from untrusted text to a document tree, shared by state
    // blocks and preset files: the text is checked before the framework's
    // parser sees it, the parser only ever sees text in memory (so it never
    // opens a file a document names), and the root's tag must match exactly.
    juce::ValueTree parseDocument (std::string_view text, const juce::Identifier& type)
    {
        if (! zel::statetext::isCheckedXmlText (text))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
        if (xml == nullptr || xml->getTagName() != type.toString())
            return {};

        dropTextElements (*xml);
        return juce::ValueTree::fromXml (*xml);
    }
}

//==============================================================================
int ZelVoxProcessor::getNumPrograms()
{
    return static_cast<int> (zel::factoryPresets().size());
}

int ZelVoxProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

const juce::String ZelVoxProcessor::getProgramName (int index)
{
    const auto& presets = zel::factoryPresets();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};
    return juce::String::fromUTF8 (presets[static_cast<size_t> (index)].name);
}

void ZelVoxProcessor::setCurrentProgram (int index)
{
    const auto& presets = zel::factoryPresets();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return;

    // Everything the preset does not name returns to its default, except the
    // song key, scale and custom notes, which belong to the song.
    auto values = tableDefaults();
    for (const auto& entry : presets[static_cast<size_t> (index)].values)
        applyEntry (values, entry.id, entry.value);

    setParameterValues (parameters, values, true);
    currentProgram.store (index);
}

//==============================================================================
void ZelVoxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = makeDocument (parameters, currentProgram.load()))
        copyXmlToBinary (*xml, destData);
}

void ZelVoxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes < 1 || static_cast<size_t> (sizeInBytes) > zel::statetext::maximumBytes)
        return;

    std::string_view text;
    if (! zel::statetext::unwrapStateBlock (data, static_cast<size_t> (sizeInBytes), text))
        return;

    const auto tree = parseDocument (text, parameters.state.getType());
    if (tree.isValid())
        restoreState (tree);
}

bool ZelVoxProcessor::saveUserPreset (const juce::File& file)
{
    // The framework's replace-by-rename would remove an empty folder of that
    // name and report success.
    if (file.isDirectory())
        return false;

    if (auto xml = makeDocument (parameters, currentProgram.load()))
        return xml->writeTo (file);
    return false;
}

bool ZelVoxProcessor::loadUserPreset (const juce::File& file)
{
    std::string text;
    if (! zel::statetext::readBoundedFile (file.getFullPathName().toStdString(), text))
        return false;

    const auto tree = parseDocument (zel::statetext::withoutByteOrderMark (text), parameters.state.getType());
    if (! tree.isValid())
        return false;

    restoreState (tree);
    return true;
}

void ZelVoxProcessor::restoreState (const juce::ValueTree& state)
{
    if (! state.isValid() || state.getType() != parameters.state.getType())
        return;

    // A state inherits nothing from the previous one: whatever the document
    // does not name (or names unusably) returns to its default.
    auto values = tableDefaults();

    for (const auto& child : state)
    {
        // A missing or non-numeric value is skipped like a non-finite one; read
        // loosely it would be 0 and silently change the sound.
        double parsed = 0.0;
        if (zel::statetext::parseDecimal (child.getProperty ("value").toString().toStdString(), parsed))
            applyEntry (values, child.getProperty ("id").toString().toStdString(), static_cast<float> (parsed));
    }

    setParameterValues (parameters, values, false);

    const auto lastProgram = static_cast<long long> (zel::factoryPresets().size()) - 1;
    const auto program = zel::statetext::parseLeadingInteger (state.getProperty ("factoryProgram").toString().toStdString());
    currentProgram.store (static_cast<int> (std::clamp (program, 0LL, lastProgram)));
}
