#pragma once

#include <juce_core/juce_core.h>

// The language-model services Ravuz can ask, their fixed facts and the one
// configuration check repeated before every online step (page, request
// building, service start, HTTPS exchange). Stateless and thread-safe.

namespace zel
{

enum class RavuzProvider : int
{
    OpenAI = 0,     // Responses API
    Gemini = 1,     // Gemini generateContent
    Groq = 2,       // chat completions
    OpenRouter = 3, // chat completions
    Custom = 4      // chat completions, any compatible service
};

struct RavuzProviderConfig
{
    RavuzProvider provider = RavuzProvider::OpenAI;
    juce::String model = "gpt-4.1"; // as typed; used trimmed
    juce::String endpoint;          // as typed; empty means the provider's default
};

// Table facts; empty strings (false) for Custom where the table has none and
// for any value outside the enumeration.
juce::String ravuzProviderName (RavuzProvider provider);
juce::String ravuzDefaultModel (RavuzProvider provider);
juce::String ravuzDefaultEndpoint (RavuzProvider provider); // Gemini keeps "{model}"
juce::String ravuzKeyURL (RavuzProvider provider);
bool ravuzSupportsResearch (RavuzProvider provider);

// The address the HTTPS exchange contacts: the trimmed endpoint or the
// provider default, with every "{model}" replaced by the trimmed model.
juce::String ravuzResolvedEndpoint (const RavuzProviderConfig& config);

// True when the configuration may be used; otherwise false with one
// user-facing sentence in `error` (cleared first).
bool validateRavuzConfig (const RavuzProviderConfig& config, juce::String& error);

// User-facing message for an HTTP status outside 200 to 299.
juce::String ravuzHTTPError (int status);

} // namespace zel
