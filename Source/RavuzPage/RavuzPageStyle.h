#pragma once

#include "Ravuz/RavuzPlan.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the assistant page's two sources share: its palette (the editor's
// accent, ink, muted, shadow and chassis), its caption style and the one test
// of whether a plan may be applied.
namespace ravuz_style
{

const juce::Colour green { 0xffd4e400 };
const juce::Colour foreground { 0xffeceedd };
const juce::Colour secondary { 0xffa6ab94 };
const juce::Colour line { 0xff373c2c };
const juce::Colour background { 0xff0b0d08 };

inline void label (juce::Label& target, const juce::String& text)
{
    target.setText (text, juce::dontSendNotification);
    target.setColour (juce::Label::textColourId, secondary);
    target.setFont (juce::Font (12.0f));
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
