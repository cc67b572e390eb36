#pragma once

#include <juce_core/juce_core.h>

// The help text of a parameter id, shown as the tooltip of its control; empty when
// there is none. The per-band ids of the equaliser ("eq.b3.freq") and the
// saturator ("sat.b2.style", "sat.cross4") share one text per kind of control.
juce::String parameterHelp (juce::String id);
