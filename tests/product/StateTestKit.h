#pragma once

// Helpers for the state, preset-file and factory-preset tests: snapshots of all
// parameter values, state-block wrapping, scratch files and a recorder of
// every parameter change.

#include "ProcessorFixture.h"
#include "ScratchFolder.h"
#include "Parameters/ParameterTable.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace zeltest
{

using Values = std::array<float, zel::ParameterCount>;

inline const char* idOf (size_t index) { return zel::parameterSpecs[index].id; }

inline int rowOf (const std::string& id)
{
    for (size_t i = 0; i < zel::ParameterCount; ++i)
        if (id == zel::parameterSpecs[i].id)
            return static_cast<int> (i);
    return -1;
}

inline Values snapshot (ZelVoxProcessor& p)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p.parameters.getRawParameterValue (idOf (i))->load();
    return values;
}

// Sets a parameter in its own units, as a control would.
inline void setValue (ZelVoxProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float valueOf (ZelVoxProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// The value a parameter really holds after being set to `value` (clamped and snapped).
inline float heldValue (ZelVoxProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}

// The table defaults as the parameters hold them once set (snapped to their step).
inline Values defaults (ZelVoxProcessor& p)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = heldValue (p, idOf (i), zel::parameterSpecs[i].initial);
    return values;
}

// Moves a processor well away from the defaults: a factory preset, then a song
// key, scale and mask, and a few values no preset names.
inline void moveAwayFromDefaults (ZelVoxProcessor& p, int program = 7)
{
    p.setCurrentProgram (program);
    setValue (p, "tune.key", 2.0f);
    setValue (p, "tune.scale", 2.0f);
    setValue (p, "tune.customMask", 1365.0f);
    setValue (p, "gate.enabled", 1.0f);
    setValue (p, "midi.transpose", 5.0f);
    setValue (p, "inputGain", 4.5f);
}

// The framework's state-block wrapper around text: magic, length, text, zero.
inline std::string wrapStateBlock (const std::string& text, std::uint32_t magic = 0x21324356u,
                                   std::int64_t storedLength = -1)
{
    const auto length = static_cast<std::uint32_t> (storedLength < 0 ? static_cast<std::int64_t> (text.size())
                                                                     : storedLength);
    std::string block;
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<char> ((magic >> shift) & 0xFFu));
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<char> ((length >> shift) & 0xFFu));
    block += text;
    block.push_back ('\0');
    return block;
}

inline std::string stateBlockOf (ZelVoxProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

inline void setStateBlock (ZelVoxProcessor& p, const std::string& block)
{
    p.setStateInformation (block.data(), static_cast<int> (block.size()));
}

// The state text of a processor (the document inside its state block).
inline std::string stateTextOf (ZelVoxProcessor& p)
{
    const auto block = stateBlockOf (p);
    return block.substr (8, block.size() - 9);
}

// A minimal document with the given "PARAM" entries.
inline std::string documentWith (const std::vector<std::pair<std::string, std::string>>& entries,
                                 const std::string& rootAttributes = "factoryProgram=\"0\"")
{
    std::string text = "<ZelVoxState " + rootAttributes + ">";
    for (const auto& [id, value] : entries)
        text += "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    return text + "</ZelVoxState>";
}

// Every parameter change seen by the tree's listeners, in order.
struct ChangeRecorder : juce::AudioProcessorValueTreeState::Listener
{
    explicit ChangeRecorder (ZelVoxProcessor& p) : tree (p.parameters)
    {
        for (size_t i = 0; i < zel::ParameterCount; ++i)
            tree.addParameterListener (idOf (i), this);
    }
    ~ChangeRecorder() override
    {
        for (size_t i = 0; i < zel::ParameterCount; ++i)
            tree.removeParameterListener (idOf (i), this);
    }

    void parameterChanged (const juce::String& id, float value) override
    {
        changes.emplace_back (rowOf (id.toStdString()), value);
    }

    juce::AudioProcessorValueTreeState& tree;
    std::vector<std::pair<int, float>> changes;
};

} // namespace zeltest
