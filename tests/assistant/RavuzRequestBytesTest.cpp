#include "Ravuz/RavuzRequest.h"

#include "Parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <cstdint>

// Request bodies are what the services see, so a change to how they are built
// must not move a byte. Each case's body is compared with a fingerprint
// (FNV-1a, 64 bits, over the UTF-8 text) recorded from the bodies as they were
// built before the ask became a typed value.

namespace
{
using zel::RavuzProvider;
using zel::RavuzProviderConfig;

std::uint64_t fingerprint (const juce::String& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= static_cast<unsigned char> (*p);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Current values of every kind the page or a caller may pass: table values,
// integers, a string, values JSON cannot carry (which fall back to the initial
// value), nested containers and rows left out.
juce::var mixedCurrentValues()
{
    auto* values = new juce::DynamicObject();
    int row = 0;
    for (const auto& spec : zel::parameterSpecs)
    {
        const juce::Identifier id (spec.id);
        switch (row++ % 9)
        {
            case 0: values->setProperty (id, static_cast<double> (spec.maximum)); break;
            case 1: values->setProperty (id, static_cast<int> (spec.minimum)); break;
            case 2: values->setProperty (id, (spec.minimum + spec.maximum) / 3.0f); break;
            case 3: values->setProperty (id, "as text \"quoted\" \\ /"); break;
            case 4: values->setProperty (id, juce::var (static_cast<juce::int64> (1) << 40)); break;
            case 5: values->setProperty (id, juce::var (juce::Array<juce::var> { 1, 2.5, "x" })); break;
            case 6: values->setProperty (id, juce::var (true)); break;
            case 7: values->setProperty (id, juce::var (0.1 + 0.2)); break;
            default: break; // left out: the initial value is sent
        }
    }
    values->setProperty ("unknown.row", 3);
    return juce::var (values);
}

juce::var emptyCurrentValues()
{
    return juce::var (new juce::DynamicObject());
}

struct BodyCase
{
    const char* what;
    juce::String description;
    juce::String conversation;
    bool mixedValues;
    bool research;
    RavuzProviderConfig config;
    std::uint64_t expected;
};

TEST (RavuzRequestBytes, BodiesMatchTheRecordedBytes)
{
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xa4 \xc3\xa9t\xc3\xa9 \xe2\x80\x94 ");
    const auto controls = juce::String ("bell\a back\b feed\f tab\t cr\r nl\n unit") + juce::String::charToString (0x1f)
                          + " del" + juce::String::charToString (0x7f) + " quote\" slash\\ end";
    const auto conversation = juce::String::repeatedString ("User: warmer? Ravuz: done. ", 300).substring (0, 5000);
    const auto longConversation = juce::String::repeatedString ("c", 8000);

    const RavuzProviderConfig openAI;
    const RavuzProviderConfig gemini25 { RavuzProvider::Gemini, "gemini-2.5-flash", {} };
    const RavuzProviderConfig gemini38 { RavuzProvider::Gemini, "  gemini-3.8-flash  ", {} };
    const RavuzProviderConfig geminiOther { RavuzProvider::Gemini, "gemini-pro", {} };
    const RavuzProviderConfig groqReasoning { RavuzProvider::Groq, "openai/gpt-oss-120b", {} };
    const RavuzProviderConfig groq { RavuzProvider::Groq, "llama-3.3-70b", {} };
    const RavuzProviderConfig openRouter { RavuzProvider::OpenRouter, "vendor/model", {} };
    const RavuzProviderConfig custom { RavuzProvider::Custom, " local-model ", "https://llm.example/v1/chat" };

    const BodyCase cases[] = {
        { "OpenAI, plain", "make it warmer", "", false, false, openAI, 0x3116287b7573bdf1ull },
        { "OpenAI, research, key named", "an E minor ballad", conversation, true, true, openAI, 0x156a24994736572aull },
        { "OpenAI, emoji and controls", emoji + controls, longConversation, true, false, openAI, 0x373609b46087c1c9ull },
        { "Gemini 2.5", "make it warmer", conversation, true, true, gemini25, 0x3ac04e775df814c2ull },
        { "Gemini 3.8 trimmed", "Bb major pop " + controls, "", false, false, gemini38, 0x78f72ccaae1d73acull },
        { "Gemini other", emoji, longConversation, true, false, geminiOther, 0xf5a00e80ec66694eull },
        { "Groq reasoning", "F# dorian groove", conversation, true, true, groqReasoning, 0xf6305fa3aacf28f8ull },
        { "Groq", controls, "", false, false, groq, 0x10e9eaac073f8899ull },
        { "OpenRouter", "make a minor tweak to the reverb", longConversation, true, false, openRouter, 0x31070a1b9821e342ull },
        { "Custom", emoji + "Cdorian", conversation, false, true, custom, 0x3a92ff3e7788f8d3ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto body = zel::ravuzRequest (c.description, c.conversation,
                                             c.mixedValues ? mixedCurrentValues() : emptyCurrentValues(),
                                             c.research, c.config);
        ASSERT_TRUE (body.isNotEmpty());
        EXPECT_EQ (fingerprint (body), c.expected);
    }

    // The base form, used by nothing but the per-provider form and tests.
    const auto base = zel::ravuzRequest ("an E minor ballad", conversation, mixedCurrentValues(), true, " gpt-4.1 ");
    EXPECT_EQ (fingerprint (base), 0x156a24994736572aull); // as the OpenAI form with research
}

} // namespace
