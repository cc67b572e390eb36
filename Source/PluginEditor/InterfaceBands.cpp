// One band at a time on the saturation and equaliser pages, and the twelve
// pitch-class buttons of the Custom scale.

#include "PluginEditor/Interface.h"
#include "Parameters/UnitMapping.h"
#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>

namespace
{
using Row = ZelVoxEditor::Interface::Row;

const Row saturationRows[] {
    { "drive", "Band drive", Control::dial, " dB" },
    { "mix", "Band mix", Control::dial, " %" },
    { "level", "Band level", Control::dial, " dB" },
    { "style", "Colour", Control::choice, "" },
};

const Row equaliserRows[] {
    { "freq", "Frequency", Control::dial, " Hz" },
    { "gain", "Gain", Control::dial, " dB" },
    { "q", "Q / resonance", Control::dial, "" },
    { "type", "Filter type", Control::choice, "" },
};

// Replaces a band's widgets. Destroying the old ones ends any gesture a drag on
// them still holds open.
template <size_t N>
void rebuild (ZelVoxEditor::Interface& ui, ZelVoxEditor::Interface::ControlList& list, const juce::String& prefix,
              const Row (&rows)[N], bool visible)
{
    while (! list.empty())
        list.pop_back();

    for (const auto& row : rows)
    {
        auto control = std::make_unique<Control> (ui.processor.parameters, prefix + row.id, row.label, row.kind,
                                                  row.suffix, row.tip);
        ui.addChildComponent (*control);
        control->setVisible (visible);
        list.push_back (std::move (control));
    }
}

// The twelve-note mask as the processor reads it: a host may send NaN.
int customMaskOf (float value) { return std::clamp (zel::mapping::wholeValue (value), 0, 4095); }
} // namespace

void ZelVoxEditor::Interface::bindBand()
{
    const auto n = bandSelector.getSelectedId();
    rebuild (*this, bandControls, "sat.b" + juce::String (n) + ".", saturationRows,
             page == 4 && advancedPages[4]);
    resized();
}

void ZelVoxEditor::Interface::bindEQBand()
{
    const auto n = eqBandSelector.getSelectedId();
    rebuild (*this, eqBandControls, "eq.b" + juce::String (n) + ".", equaliserRows, page == 8);
    eqBandControls[0]->slider.setNumDecimalPlacesToDisplay (0);
    eqBandControls[2]->slider.setNumDecimalPlacesToDisplay (2);

    if (eqInstrument != nullptr)
        eqInstrument->setSelectedBand (n - 1);

    resized();
}

void ZelVoxEditor::Interface::toggleCustomNote (int pitchClass)
{
    if (customMaskAttachment == nullptr)
        return;

    const auto* raw = processor.parameters.getRawParameterValue ("tune.customMask");
    const auto mask = raw != nullptr ? customMaskOf (raw->load()) : 0;
    customMaskAttachment->setValueAsCompleteGesture (static_cast<float> (mask ^ (1 << pitchClass)));
}

void ZelVoxEditor::Interface::showCustomMask (float value)
{
    const auto mask = customMaskOf (value);
    for (int i = 0; i < 12; ++i)
        customNotes[(size_t) i].setToggleState ((mask >> i) & 1, juce::dontSendNotification);
}
