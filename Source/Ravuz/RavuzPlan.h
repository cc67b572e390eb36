#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Ravuz's answer and the checks every answer passes before it is shown or
// applied. Plain value types: a plan crosses threads by being moved, never
// shared.

namespace zel
{

// One proposed parameter edit.
struct RavuzChange
{
    juce::String id;     // parameter id as in parameterSpecs
    float value = 0.0f;  // raw value in the parameter's own units (choice index, 0/1 for switches)
    juce::String reason; // one-line explanation; may be empty
};

// One web citation that backed a plan.
struct RavuzSource
{
    juce::String title;  // "Web source" when the citation had none
    juce::String url;    // always begins with "https://"
};

struct RavuzPlan
{
    juce::String summary;
    juce::String question;             // follow-up question; empty when none
    std::vector<RavuzChange> changes;  // in the order received
    std::vector<RavuzSource> sources;  // in the order first met, no duplicate addresses
    juce::String error;                // non-empty when the plan failed; shown as it stands
    bool researched = false;           // a web search completed and at least one source was kept
};

// Turns a reply body of any of the three provider dialects (Responses API,
// chat completions, Gemini generateContent) or a bare plan object into a
// plan, then validates it. Never throws: every failure is a plan with `error`.
RavuzPlan parseRavuzResponse (const juce::String& raw);

// All-or-nothing check against the parameter table. On false the plan keeps
// summary, question and sources, carries the message in `error`, has no
// changes and `researched` false. A plan that already has an error fails.
bool validateRavuzPlan (RavuzPlan& plan);

} // namespace zel
