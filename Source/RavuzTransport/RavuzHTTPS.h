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

// Posts `json` (not copied; it must outlive the call) to the configuration's
// resolved endpoint with `key` in the provider's authorisation header.
// Returns the reply body, or an empty string with one user-facing sentence in
// `error` (empty on success). Never throws.
juce::String ravuzHTTPS (const juce::String& json, const juce::String& key,
                         const RavuzProviderConfig& config, std::atomic<bool>& cancelled,
                         juce::String& error);

} // namespace zel
