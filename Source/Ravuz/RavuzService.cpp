#include "Ravuz/RavuzService.h"
#include "Ravuz/RavuzJSON.h"
#include "RavuzLimits/RavuzLimits.h"
#include "RavuzTransport/RavuzHTTPS.h"

namespace zel
{
namespace
{

const char* const songKeyMessage =
    "Ravuz tried to change the song key without an explicit key and scale. No changes applied.";

RavuzPlan failure (const juce::String& message)
{
    RavuzPlan plan;
    plan.error = message;
    return plan;
}

// Element `index` of an array value; void when the value is not an array or
// has no such element.
juce::var element (const juce::var& value, int index)
{
    if (const auto* array = value.getArray())
        if (juce::isPositiveAndBelow (index, array->size()))
            return array->getReference (index);
    return {};
}

// The user's description as it travels inside a body the service was handed
// as text, in any of the three dialects: the payload text is the Responses "input", the last chat
// message's "content" or the first Gemini part's "text".
// Both texts go through the screened parser: startRequest takes any body up
// to its size limit, and the framework's recursive parser would overflow the
// worker's stack on one nested deeply enough.
juce::String describedIn (const juce::String& body)
{
    juce::var root;
    parseRavuzJSON (body, root);
    auto text = root["input"].toString();

    const auto& messages = root["messages"];
    if (messages.isArray() && messages.size() > 0)
        text = element (messages, messages.size() - 1)["content"].toString();

    const auto& contents = root["contents"];
    if (contents.isArray() && contents.size() > 0)
        text = element (element (contents, 0)["parts"], 0)["text"].toString();

    juce::var payload;
    parseRavuzJSON (text, payload);
    return payload["description"].toString();
}

bool changesSongKey (const RavuzPlan& plan)
{
    for (const auto& change : plan.changes)
        if (isSongKeyParameter (change.id))
            return true;
    return false;
}

} // namespace

RavuzService::RavuzService() : juce::Thread ("ZelVox Ravuz request") {}

RavuzService::~RavuzService()
{
    cancel();
}

bool RavuzService::startRequest (const juce::String& body, const juce::String& apiKey)
{
    return startRequest (body, apiKey, RavuzProviderConfig {});
}

bool RavuzService::startRequest (const juce::String& body, const juce::String& apiKey,
                                 const RavuzProviderConfig& config)
{
    return start (body, apiKey, config, std::nullopt);
}

bool RavuzService::startRequest (const RavuzAsk& ask, bool research, const juce::String& apiKey,
                                 const RavuzProviderConfig& config)
{
    return start (ravuzRequest (ask, research, config), apiKey, config, ask.songSupplied());
}

bool RavuzService::start (const juce::String& body, const juce::String& apiKey, const RavuzProviderConfig& config,
                          std::optional<bool> askNamesKey)
{
    juce::String message;
    if (! validateRavuzConfig (config, message))
        return false;

    if (busy.load())
        return false;

    // Join a worker that has already finished and drop whatever it left.
    cancel();

    if (body.isEmpty() || body.getNumBytesAsUTF8() > ravuzlimits::maxRequestBytes)
        return false;

    const auto trimmedKey = apiKey.trim();
    if (trimmedKey.isEmpty() || apiKey.length() > ravuzlimits::maxKeyCharacters || apiKey.containsAnyOf ("\r\n\t"))
        return false;

    {
        const juce::ScopedLock sl (lock);
        request = body;
        key = trimmedKey;
        askedWithKey = askNamesKey;
        configuration = config;
        result = RavuzPlan {};
    }

    cancelled.exchange (false);
    busy.exchange (true);

    if (! startThread())
    {
        // No worker will ever clear the flag or take the key.
        busy.exchange (false);
        const juce::ScopedLock sl (lock);
        request.clear();
        key.clear();
        return false;
    }

    return true;
}

bool RavuzService::takeResult (RavuzPlan& plan)
{
    const juce::ScopedLock sl (lock);

    if (! ready)
        return false;

    plan = std::move (result);
    result = RavuzPlan {};
    ready = false;
    return true;
}

void RavuzService::cancel()
{
    cancelled.exchange (true);
    waitForThreadToExit (-1);
    busy.exchange (false);

    const juce::ScopedLock sl (lock);
    request.clear();
    key.clear();
    ready = false;
}

bool RavuzService::holdsKey() const
{
    const juce::ScopedLock sl (lock);
    return key.isNotEmpty();
}

void RavuzService::run()
{
    juce::String body, apiKey;
    std::optional<bool> keyNamed;
    {
        const juce::ScopedLock sl (lock);
        body = request;
        apiKey = key;
        keyNamed = askedWithKey;
        request.clear();
        key.clear();
    }

    const auto exchange = ravuzHTTPS (body, apiKey, configuration, cancelled);
    apiKey.clear();

    RavuzPlan plan = exchange.succeeded() ? parseRavuzResponse (exchange.body) : failure (exchange.error);

    // Only the Responses API carries web research.
    if (configuration.provider != RavuzProvider::OpenAI)
    {
        plan.researched = false;
        plan.sources.clear();
    }

    if (changesSongKey (plan) && ! (keyNamed.has_value() ? *keyNamed : songSupplied (describedIn (body))))
        plan = failure (songKeyMessage);

    {
        const juce::ScopedLock sl (lock);
        if (! cancelled.load())
        {
            result = std::move (plan);
            ready = true;
        }
    }

    busy.exchange (false);
}

} // namespace zel
