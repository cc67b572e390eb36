#pragma once

#include "PluginEditor/EditorStyle.h"
#include "Ravuz/RavuzPlan.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the assistant page's two sources share: its palette (the editor's
// accent, ink, muted, shadow and chassis), its caption style and the one test
// of whether a plan may be applied.
namespace ravuz_style
{

inline const juce::Colour green = zel_style::accent;
inline const juce::Colour foreground = zel_style::ink;
inline const juce::Colour secondary = zel_style::muted;
inline const juce::Colour line = zel_style::shadow;
inline const juce::Colour background = zel_style::chassis;

inline void label (juce::Label& target, const juce::String& text)
{
    target.setText (text, juce::dontSendNotification);
    target.setColour (juce::Label::textColourId, secondary);
    zel_style::setLabelFont (target, zel_style::face (12.0f));
}

// True when the plan has changes and a copy of it passes validation.
inline bool validPlan (const zel::RavuzPlan& plan)
{
    if (plan.changes.empty())
        return false;
    auto copy = plan;
    return zel::validateRavuzPlan (copy);
}

} // namespace ravuz_style
