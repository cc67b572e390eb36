/*
 * Tests the provider helpers. validateRavuzConfig applies its rules in a fixed order (provider,
 * model, endpoint form, official endpoint) and reports the first failing sentence through its out
 * parameter. The per-provider lookups give names, default models, endpoints, key pages and
 * research support. ravuzResolvedEndpoint turns a config into the address to call, and
 * ravuzHTTPError maps a status code to a sentence.
 */
#include "RavuzProviders/RavuzProviders.h"

#include <gtest/gtest.h>

namespace
{
using zel::RavuzProvider;
using zel::RavuzProviderConfig;

// One sentence per configuration rule, so each row shows which rule stopped it.
const juce::String chooseProvider = "Choose a supported provider.";
const juce::String badModel = "Enter a valid model ID (up to 100 characters).";
const juce::String badEndpoint = "Use a full HTTPS endpoint with no credentials, key, query or fragment.";
const juce::String notOfficial = "Use the official provider endpoint, or choose Custom for another service.";

// Casts a plain int to RavuzProvider so rows can try values such as 5 or -1 outside the
// enumerators; an empty endpoint means none was typed.
RavuzProviderConfig config (int provider, juce::String model, juce::String endpoint = {})
{
    return { static_cast<RavuzProvider> (provider), std::move (model), std::move (endpoint) };
}

// These ordinals match the provider order that the table-facts test checks by name.
constexpr int openAI = 0, gemini = 1, groq = 2, openRouter = 3, custom = 4;

struct ConfigCase
{
    const char* what;
    RavuzProviderConfig config;
    juce::String expected; // empty: the configuration passes
};

TEST (RavuzProviders, ConfigurationCheckAppliesEachRuleInOrder)
{
    // Marks the model length limit: 101 characters fail, while surrounding spaces and tabs are
    // trimmed before counting.
    const juce::String hundred = juce::String::repeatedString ("m", 100);
    const juce::String openAIDefault = "https://api.openai.com/v1/responses";
    const juce::String geminiDefault = "https://generativelanguage.googleapis.com/v1beta/models/{model}:generateContent";
    // A Custom endpoint with port and path that passes every form rule; the rows below alter it
    // one way at a time.
    const juce::String customOK = "https://llm.example.org:8080/v1/chat/completions";

    // The provider rows show rule 1 wins even over a bad model. Trimmed models must be 1 to 100
    // characters, without spaces, tabs, ?, #, %, backslash or "..". Gemini also forbids / and :,
    // which Groq and OpenRouter allow. Endpoints need lower-case https and a path. Query,
    // fragment, percent, parent segment, Key=-style markers in any case, key prefixes of exact
    // case, six port digits and user info are all refused, and 2048 characters is the most
    // allowed.
    const ConfigCase cases[] = {
        // Rule 1: the provider, checked before anything else.
        { "provider 5", config (5, ""), chooseProvider },
        { "provider -1 with a bad model", config (-1, "a b"), chooseProvider },
        // Rule 2: the model.
        { "default OpenAI", config (openAI, "gpt-4.1"), "" },
        { "empty model", config (openAI, ""), badModel },
        { "only spaces", config (openAI, "   "), badModel },
        { "100 characters", config (groq, hundred), "" },
        { "101 characters", config (groq, hundred + "m"), badModel },
        { "100 characters with surrounding spaces", config (groq, "  " + hundred + "\t"), "" },
        { "inner space", config (groq, "gpt 4"), badModel },
        { "question mark", config (groq, "gpt?4"), badModel },
        { "hash", config (groq, "gpt#4"), badModel },
        { "percent", config (groq, "gpt%4"), badModel },
        { "backslash", config (groq, "gpt\\4"), badModel },
        { "inner tab", config (groq, "gpt\t4"), badModel },
        { "dot dot", config (groq, "gpt..4"), badModel },
        { "dot dot for Gemini", config (gemini, "gemini..x"), badModel },
        { "slash for Gemini", config (gemini, "models/gemini"), badModel },
        { "colon for Gemini", config (gemini, "gemini:x"), badModel },
        { "slash for Groq", config (groq, "openai/gpt-oss-120b"), "" },
        { "colon for OpenRouter", config (openRouter, "vendor/model:free"), "" },
        // Rule 3: the form of the resolved endpoint.
        { "Custom without endpoint", config (custom, "m"), badEndpoint },
        { "Custom with port and path", config (custom, "m", customOK), "" },
        { "Custom without path", config (custom, "m", "https://llm.example.org:8080"), badEndpoint },
        { "upper-case scheme", config (custom, "m", "HTTPS://llm.example.org/v1"), badEndpoint },
        { "plain http", config (custom, "m", "http://llm.example.org/v1"), badEndpoint },
        { "query", config (custom, "m", customOK + "?x=1"), badEndpoint },
        { "fragment", config (custom, "m", customOK + "#top"), badEndpoint },
        { "percent", config (custom, "m", "https://llm.example.org/v1%2Fchat"), badEndpoint },
        { "parent segment", config (custom, "m", "https://llm.example.org/v1/../chat"), badEndpoint },
        { "Key= in path", config (custom, "m", "https://llm.example.org/v1/Key=abc"), badEndpoint },
        { "token= in path", config (custom, "m", "https://llm.example.org/TOKEN=abc"), badEndpoint },
        { "secret= in path", config (custom, "m", "https://llm.example.org/secret=abc"), badEndpoint },
        { "OpenAI key prefix", config (custom, "m", "https://llm.example.org/sk-abc"), badEndpoint },
        { "Groq key prefix", config (custom, "m", "https://llm.example.org/gsk_abc"), badEndpoint },
        { "Google key prefix", config (custom, "m", "https://llm.example.org/AIzaabc"), badEndpoint },
        { "key prefixes are case-sensitive", config (custom, "m", "https://llm.example.org/aiza/SK-x"), "" },
        { "six-digit port", config (custom, "m", "https://llm.example.org:123456/v1"), badEndpoint },
        { "credentials in authority", config (custom, "m", "https://user:pw@llm.example.org/v1"), badEndpoint },
        { "2048 characters", config (custom, "m", "https://a.example/" + juce::String::repeatedString ("p", 2048 - 18)), "" },
        { "2049 characters", config (custom, "m", "https://a.example/" + juce::String::repeatedString ("p", 2049 - 18)), badEndpoint },
        { "model fills the Custom endpoint", config (custom, "x?y", "https://llm.example.org/{model}"), badModel },
        // Rule 4: the official endpoint for the named providers.
        { "OpenAI default typed", config (openAI, "gpt-4.1", openAIDefault), "" },
        { "OpenAI default with spaces", config (openAI, "gpt-4.1", "  " + openAIDefault + " "), "" },
        { "OpenAI default plus slash", config (openAI, "gpt-4.1", openAIDefault + "/"), notOfficial },
        { "OpenAI with a port", config (openAI, "gpt-4.1", "https://api.openai.com:443/v1/responses"), notOfficial },
        { "OpenAI elsewhere", config (openAI, "gpt-4.1", customOK), notOfficial },
        { "Gemini empty endpoint", config (gemini, "gemini-3.8-flash"), "" },
        { "Gemini placeholder endpoint", config (gemini, "gemini-2.5-flash", geminiDefault), "" },
        { "Gemini filled endpoint", config (gemini, " gemini-2.5-flash ", geminiDefault.replace ("{model}", "gemini-2.5-flash")), "" },
        { "Gemini endpoint for another model", config (gemini, "gemini-2.5-flash", geminiDefault.replace ("{model}", "gemini-pro")), notOfficial },
        { "Groq default", config (groq, "openai/gpt-oss-120b"), "" },
        { "OpenRouter default", config (openRouter, "openrouter/free", "https://openrouter.ai/api/v1/chat/completions"), "" },
        { "OpenRouter with Groq's endpoint", config (openRouter, "m", "https://api.groq.com/openai/v1/chat/completions"), notOfficial },
    };

    for (const auto& c : cases)
    {
        // Starts as a stale message so each row shows the check overwrites it on every path, with
        // empty text when the config passes.
        juce::String error = "stale message";
        const bool ok = zel::validateRavuzConfig (c.config, error);
        EXPECT_EQ (ok, c.expected.isEmpty()) << c.what;
        EXPECT_EQ (error, c.expected) << c.what;
    }
}

TEST (RavuzProviders, TableFactsAndUnknownValues)
{
    // Lookups for values outside the enumerators return empty text and no research; Custom has a
    // name but no default model, endpoint or key page.
    struct Row { int provider; const char* name; const char* model; bool research; bool hasEndpoint; };
    const Row rows[] = {
        { openAI, "OpenAI", "gpt-4.1", true, true },
        { gemini, "Google Gemini", "gemini-3.8-flash", false, true },
        { groq, "Groq", "openai/gpt-oss-120b", false, true },
        { openRouter, "OpenRouter", "openrouter/free", false, true },
        { custom, "Custom compatible API", "", false, false },
        { 5, "", "", false, false },
        { -1, "", "", false, false },
    };

    for (const auto& r : rows)
    {
        const auto p = static_cast<RavuzProvider> (r.provider);
        EXPECT_EQ (zel::ravuzProviderName (p), r.name) << r.provider;
        EXPECT_EQ (zel::ravuzDefaultModel (p), r.model) << r.provider;
        // Only OpenAI reports research support in these rows.
        EXPECT_EQ (zel::ravuzSupportsResearch (p), r.research) << r.provider;
        EXPECT_EQ (zel::ravuzDefaultEndpoint (p).isNotEmpty(), r.hasEndpoint) << r.provider;
        EXPECT_EQ (zel::ravuzKeyURL (p).isNotEmpty(), r.hasEndpoint) << r.provider;
        if (r.hasEndpoint)
        {
            EXPECT_TRUE (zel::ravuzKeyURL (p).startsWith ("https://"));
            // Every default endpoint, with the default model, passes the whole check.
            juce::String error;
            // Each named provider's defaults, with no endpoint typed, pass the whole check.
            EXPECT_TRUE (zel::validateRavuzConfig (config (r.provider, r.model), error)) << error;
        }
    }
}

TEST (RavuzProviders, ResolvedEndpointFillsTheModelAndKeepsTheRest)
{
    // The model is trimmed and written in place of {model} in the default Gemini endpoint.
    EXPECT_EQ (zel::ravuzResolvedEndpoint (config (gemini, " gemini-3.8-flash ")),
               "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.8-flash:generateContent");
    // An endpoint of only spaces counts as none and falls back to the provider default.
    EXPECT_EQ (zel::ravuzResolvedEndpoint (config (openAI, "gpt-4.1", "  ")), "https://api.openai.com/v1/responses");
    // The endpoint is trimmed and every {model} is filled; case and the trailing slash stay as
    // typed.
    EXPECT_EQ (zel::ravuzResolvedEndpoint (config (custom, "m1", " https://X.example/{model}/{model}/ ")),
               "https://X.example/m1/m1/");
    // The placeholder match is case-sensitive, so {MODEL} is left as written.
    EXPECT_EQ (zel::ravuzResolvedEndpoint (config (custom, "m1", "https://x.example/{MODEL}")),
               "https://x.example/{MODEL}");
    // Custom has no default, so with no endpoint typed the result is empty.
    EXPECT_EQ (zel::ravuzResolvedEndpoint (config (custom, "m1")), "");
}

TEST (RavuzProviders, HTTPErrorSentences)
{
    // 401 and 403 point to the key, 429 to quota, the 3xx codes tried here to a stopped redirect,
    // and 404 to the model or URL. Any other code, even 199, gets the general availability
    // sentence with its number.
    const std::pair<int, const char*> cases[] = {
        { 401, "AI service returned HTTP 401. Check this provider's API key and model permissions." },
        { 403, "AI service returned HTTP 403. Check this provider's API key and model permissions." },
        { 429, "AI service returned HTTP 429: rate limit or quota reached. Wait and retry, check provider quota/billing, or choose another provider." },
        { 301, "The service attempted an unexpected redirect. Request stopped." },
        { 302, "The service attempted an unexpected redirect. Request stopped." },
        { 399, "The service attempted an unexpected redirect. Request stopped." },
        { 404, "AI service returned HTTP 404. Check the model ID and full endpoint URL." },
        { 500, "AI service returned HTTP 500. Check the model and provider availability." },
        { 199, "AI service returned HTTP 199. Check the model and provider availability." },
    };
    for (const auto& [status, message] : cases)
        EXPECT_EQ (zel::ravuzHTTPError (status), message) << status;
}
} // namespace
