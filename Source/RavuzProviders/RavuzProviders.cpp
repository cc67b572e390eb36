/*
 * Gives each provider its fixed facts by looking up a table row by the enumerator's integer value,
 * and checks a configuration before any online use. validateRavuzConfig runs its checks in a fixed
 * order: the provider is known, the trimmed model is safe to place in a URL, the resolved endpoint
 * has a safe HTTPS form, and a non-Custom provider's endpoint equals its own default.
 * ravuzResolvedEndpoint builds the address that is checked, and the HTTPS exchange resolves the
 * same address again to contact it.
 */
#include "RavuzProviders/RavuzProviders.h"
#include "RavuzLimits/RavuzLimits.h"

#include <regex>

namespace zel
{

namespace
{
// Rows are indexed by the enumerator's integer value, so the table order must match RavuzProvider
// exactly.
struct ProviderRow
{
    const char* name;
    const char* model;
    const char* endpoint;
    const char* keyPage;
};

// OpenAI, Gemini, Groq, OpenRouter, Custom (in enumeration order).
constexpr ProviderRow providerRows[] = {
    { "OpenAI", "gpt-4.1", "https://api.openai.com/v1/responses",
      "https://platform.openai.com/api-keys" },
    { "Google Gemini", "gemini-3.8-flash",
      "https://generativelanguage.googleapis.com/v1beta/models/{model}:generateContent",
      "https://aistudio.google.com/app/apikey" },
    { "Groq", "openai/gpt-oss-120b", "https://api.groq.com/openai/v1/chat/completions",
      "https://console.groq.com/keys" },
    { "OpenRouter", "openrouter/free", "https://openrouter.ai/api/v1/chat/completions",
      "https://openrouter.ai/keys" },
    { "Custom compatible API", "", "", "" },
};

// A value cast from outside the enumeration, such as 7 or -1, fails the bounds check and gives
// nullptr, which each accessor below turns into an empty string.
const ProviderRow* rowOf (RavuzProvider provider)
{
    const auto index = static_cast<int> (provider);
    if (index < 0 || index >= static_cast<int> (std::size (providerRows)))
        return nullptr;
    return &providerRows[index];
}

// The model becomes part of a URL (a path segment for Gemini), so anything
// that could change the address's structure is refused.
bool modelIsValid (RavuzProvider provider, const juce::String& model)
{
    // The caller passes the model already trimmed, so surrounding spaces count toward neither the
    // emptiness check nor the length limit.
    if (model.isEmpty() || model.length() > ravuzlimits::maxModelCharacters)
        return false;
    if (model.containsAnyOf ("\r\n\t ?#%\\") || model.contains (".."))
        return false;
    // For Gemini the model replaces "{model}" inside the path, so a '/' or ':' could add a segment
    // or change the ":generateContent" part.
    if (provider == RavuzProvider::Gemini && model.containsAnyOf ("/:"))
        return false;
    return true;
}

bool endpointFormIsValid (const juce::String& endpoint)
{
    if (endpoint.length() > ravuzlimits::maxEndpointCharacters)
        return false;

    // Matches a host of letters, digits, dots and hyphens, an optional port of one to five digits,
    // then a path that starts with '/' and uses only the listed characters; '?' and '#' are not
    // among them, so no query or fragment can pass.
    static const std::regex pattern ("^https://[A-Za-z0-9.-]+(?::[0-9]{1,5})?/[A-Za-z0-9/_~.!$&'()*+,;=:@%-]*$",
                                     std::regex::ECMAScript);
    if (! std::regex_match (endpoint.toStdString(), pattern))
        return false;

    // Credentials must never travel in an address: no percent-encoding that
    // could hide them, no parent segments, no key-like parameters and none of
    // the vendors' key prefixes.
    if (endpoint.contains ("%") || endpoint.contains ("/../"))
        return false;
    for (auto* word : { "key=", "token=", "secret=" })
        if (endpoint.containsIgnoreCase (word))
            return false;
    for (auto* prefix : { "sk-", "gsk_", "AIza" })
        if (endpoint.contains (prefix))
            return false;
    return true;
}
} // namespace

juce::String ravuzProviderName (RavuzProvider provider)
{
    const auto* row = rowOf (provider);
    return row != nullptr ? juce::String (row->name) : juce::String();
}

juce::String ravuzDefaultModel (RavuzProvider provider)
{
    const auto* row = rowOf (provider);
    return row != nullptr ? juce::String (row->model) : juce::String();
}

juce::String ravuzDefaultEndpoint (RavuzProvider provider)
{
    const auto* row = rowOf (provider);
    return row != nullptr ? juce::String (row->endpoint) : juce::String();
}

juce::String ravuzKeyURL (RavuzProvider provider)
{
    const auto* row = rowOf (provider);
    return row != nullptr ? juce::String (row->keyPage) : juce::String();
}

bool ravuzSupportsResearch (RavuzProvider provider)
{
    return provider == RavuzProvider::OpenAI;
}

juce::String ravuzResolvedEndpoint (const RavuzProviderConfig& config)
{
    auto base = config.endpoint.trim();
    if (base.isEmpty())
        base = ravuzDefaultEndpoint (config.provider);
    return base.replace ("{model}", config.model.trim());
}

bool validateRavuzConfig (const RavuzProviderConfig& config, juce::String& error)
{
    error.clear();

    // Only an out-of-range value has an empty name; Custom's row has a name, so it passes here.
    if (ravuzProviderName (config.provider).isEmpty())
    {
        error = "Choose a supported provider.";
        return false;
    }

    const auto model = config.model.trim();
    if (! modelIsValid (config.provider, model))
    {
        error = "Enter a valid model ID (up to 100 characters).";
        return false;
    }

    const auto endpoint = ravuzResolvedEndpoint (config);
    if (! endpointFormIsValid (endpoint))
    {
        error = "Use a full HTTPS endpoint with no credentials, key, query or fragment.";
        return false;
    }

    // For example, Gemini with model "m" and an empty endpoint resolves to the default with
    // "{model}" replaced by "m", which equals the expected address; a typed endpoint that differs
    // in any character is refused unless the provider is Custom.
    if (config.provider != RavuzProvider::Custom
        && endpoint != ravuzDefaultEndpoint (config.provider).replace ("{model}", model))
    {
        error = "Use the official provider endpoint, or choose Custom for another service.";
        return false;
    }

    return true;
}

juce::String ravuzHTTPError (int status)
{
    if (status == 401 || status == 403)
        return "AI service returned HTTP " + juce::String (status)
               + ". Check this provider's API key and model permissions.";
    if (status == 429)
        return "AI service returned HTTP 429: rate limit or quota reached. Wait and retry, check provider quota/billing, or choose another provider.";
    // The transport does not follow redirects, so any 3xx status gets this message rather than the
    // generic one.
    if (status >= 300 && status <= 399)
        return "The service attempted an unexpected redirect. Request stopped.";
    if (status == 404)
        return "AI service returned HTTP 404. Check the model ID and full endpoint URL.";
    // Every other status, including 5xx, gets this message.
    return "AI service returned HTTP " + juce::String (status) + ". Check the model and provider availability.";
}

} // namespace zel
