/*
 * Times the assistant's request building, reply parsing and offline rules with the benchmark
 * library, each on inputs made once before its timed loop. Two helpers derive those inputs from
 * the parameter table, skipping every id that starts with "midi.": a var of current values, and a
 * chat-completions reply whose content is a plan serialised as a JSON string.
 */
#include <benchmark/benchmark.h>

#include "Parameters/ParameterTable.h"
#include "Ravuz/OfflineRavuz.h"
#include "Ravuz/RavuzPlan.h"
#include "Ravuz/RavuzRequest.h"

// The assistant's message-thread and worker costs per request: building a
// body, parsing and validating a full reply, and the offline rules.

namespace
{
// Maps each non-midi parameter id to its initial value; the returned var holds the DynamicObject
// by reference count, so the raw new here is not leaked.
juce::var currentValues()
{
    auto* values = new juce::DynamicObject();
    for (const auto& spec : zel::parameterSpecs)
        if (! juce::String (spec.id).startsWith ("midi."))
            values->setProperty (spec.id, spec.initial);
    return juce::var (values);
}

// A chat-completions reply proposing all 147 parameters at their defaults.
juce::String fullChatReply()
{
    // Each item pairs an id with its initial value and one shared reason, so the parser sees a
    // valid change for every id it checks.
    juce::StringArray items;
    for (const auto& spec : zel::parameterSpecs)
        if (! juce::String (spec.id).startsWith ("midi."))
            items.add ("{\"id\":\"" + juce::String (spec.id) + "\",\"value\":" + juce::String (spec.initial)
                       + ",\"reason\":\"Keep it as it is for now.\"}");
    const auto plan = "{\"summary\":\"Everything.\",\"changes\":[" + items.joinIntoString (",") + "]}";
    // The plan goes through JSON::toString so it sits inside the outer reply as one escaped
    // string, the message content of the single choice.
    return "{\"choices\":[{\"finish_reason\":\"stop\",\"message\":{\"content\":" + juce::JSON::toString (plan) + "}}]}";
}
} // namespace

static void ravuzRequestOpenAI (benchmark::State& state)
{
    const auto current = currentValues();
    const zel::RavuzProviderConfig config;
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::ravuzRequest ("warmer, E minor, a bit of air", "earlier talk", current, true, config));
}
BENCHMARK (ravuzRequestOpenAI)->Unit (benchmark::kMicrosecond);

static void ravuzRequestGemini (benchmark::State& state)
{
    const auto current = currentValues();
    const zel::RavuzProviderConfig config { zel::RavuzProvider::Gemini, "gemini-3.8-flash", {} };
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::ravuzRequest ("warmer, E minor, a bit of air", "earlier talk", current, false, config));
}
BENCHMARK (ravuzRequestGemini)->Unit (benchmark::kMicrosecond);

static void parseFullChatReply (benchmark::State& state)
{
    const auto reply = fullChatReply();
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::parseRavuzResponse (reply));
    // Counting bytes as UTF-8 lets the report give the parser's throughput in bytes of reply per
    // second.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (reply.getNumBytesAsUTF8()));
}
BENCHMARK (parseFullChatReply)->Unit (benchmark::kMicrosecond);

// The worst reply the cap lets through: 1 MiB of nesting, refused before parsing.
static void refuseDeepReply (benchmark::State& state)
{
    // Built once outside the loop, so only the refusal of the 1048576 brackets is timed.
    const auto reply = juce::String::repeatedString ("[", 1048576);
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::parseRavuzResponse (reply));
}
BENCHMARK (refuseDeepReply)->Unit (benchmark::kMicrosecond);

static void offlineRules (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::offlineRavuz ("Almoret style, dreamy, no distortion, bright telephone", juce::var()));
}
BENCHMARK (offlineRules)->Unit (benchmark::kMicrosecond);
