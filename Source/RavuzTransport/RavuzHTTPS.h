#pragma once

#include "RavuzProviders/RavuzProviders.h"

#include <juce_core/juce_core.h>

#include <atomic>

// The assistant's only network code: one HTTPS POST per call, made on the
// request worker. Hard limits: 30 seconds for the whole exchange, 1,048,576
// bytes of reply, redirects never followed, certificates always verified
// against the default store. Setting `cancelled` from another thread ends the
// call within one 20 ms poll (name lookups included, hence the c-ares
// requirement).

namespace zel
{

// What one exchange gave: the reply body, or one user-facing sentence.
struct RavuzHTTPSResult
{
    juce::String body;  // empty whenever error is set
    juce::String error; // empty on success

    bool succeeded() const noexcept { return error.isEmpty(); }
};

// Posts `json` (not copied; it must outlive the call) to the configuration's
// resolved endpoint with `key` in the provider's authorisation header. Never
// throws.
RavuzHTTPSResult ravuzHTTPS (const juce::String& json, const juce::String& key,
                             const RavuzProviderConfig& config, std::atomic<bool>& cancelled);

} // namespace zel
