#pragma once

#include "Ravuz/RavuzPlan.h"
#include "Ravuz/RavuzRequest.h"
#include "RavuzProviders/RavuzProviders.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace zel
{

// Runs one online request at a time on its own worker thread ("ZelVox Ravuz
// request"), so the message thread never waits for the network. The page
// starts a request, polls takeResult from its timer and cancels when the user
// does, when its time limit passes, or when it closes.
//
// The worker posts the body, parses and validates the reply, removes web
// research from providers that cannot offer it and refuses song-key edits the
// description did not authorise. The API key and the body stay in the service
// only until the worker takes them; the key then lives in the worker only
// until the exchange returns.
class RavuzService : private juce::Thread
{
public:
    RavuzService();
    ~RavuzService() override; // cancels as cancel() does

    // Message thread. Same as the next overload with the default
    // configuration (OpenAI, "gpt-4.1", default endpoint).
    bool startRequest (const juce::String& body, const juce::String& apiKey);

    // Message thread. True when the worker was started. False, with nothing
    // changed, when the configuration fails its check or a request is
    // running; false after dropping any untaken result when the body is empty
    // or over 100,000 bytes of UTF-8, or the key is empty when trimmed, over
    // 500 characters, or holds a carriage return, line feed or tab.
    bool startRequest (const juce::String& body, const juce::String& apiKey, const RavuzProviderConfig& config);

    // Message thread. Writes the ask's body in the configured dialect
    // (ravuzRequest) and starts it as the form above does; the song-key check
    // then uses the ask's own flag instead of reading the description back
    // out of the body. False, as above, when the body cannot be written.
    bool startRequest (const RavuzAsk& ask, bool research, const juce::String& apiKey,
                       const RavuzProviderConfig& config);

    // Message thread. Moves a finished plan into `plan` and returns true, once
    // per request; false when nothing is waiting.
    bool takeResult (RavuzPlan& plan);

    // Message thread. Abandons the running request, waits for the worker to
    // end (the exchange notices within one 20 ms poll) and drops any result.
    void cancel();

    bool isBusy() const { return busy.load(); }

    // True while an API key waits in the service for the worker to take it
    // (between a successful start and the worker's first step). Lets callers
    // confirm that no key is kept once a request is under way or over.
    bool holdsKey() const;

private:
    bool start (const juce::String& body, const juce::String& apiKey, const RavuzProviderConfig& config,
                std::optional<bool> askNamesKey);
    void run() override;

    juce::CriticalSection lock;
    juce::String request;                // guarded by lock
    juce::String key;                    // guarded by lock
    std::optional<bool> askedWithKey;    // guarded by lock; the ask's song-key flag, when started from one
    RavuzPlan result;                    // guarded by lock; valid while ready
    RavuzProviderConfig configuration;   // written only while no worker runs
    bool ready = false;                  // guarded by lock
    std::atomic<bool> busy { false };
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (RavuzService)
};

} // namespace zel
