#pragma once

#include "Ravuz/RavuzPlan.h"

#include <juce_core/juce_core.h>

// How the assistant page names a proposed change and prints its value: by the
// parameter table's row (name, kind, step, unit, choices).
namespace ravuz_text
{

// Decimals that show every value on a step of this size: 0 for 1 or more,
// 2 for 0.01, 3 for 0.001 (at most 6).
int stepDecimals (float step);

// The row's name, or the id itself when no row has it.
juce::String changeName (const juce::String& id);

// "On"/"Off" for a switch, the choice label (empty outside the list), else the
// number with its step's decimals and the unit after a space; two decimals for
// an id no row has.
juce::String changeValue (const juce::String& id, float value);

// The details box text of a plan without an error: summary, the follow-up
// question, the numbered changes with reasons and the sources.
juce::String planDetails (const zel::RavuzPlan& plan);

} // namespace ravuz_text
