#pragma once

#include "Ravuz/RavuzPlan.h"

#include <juce_core/juce_core.h>

namespace zel
{

// Offline suggestions: keyword rules turn a description into a validated
// plan, or a plan with a follow-up question when no keyword matches.
// `settings` (the current-values object) is accepted but not read.
RavuzPlan offlineRavuz (const juce::String& prompt, const juce::var& settings);

} // namespace zel
