#pragma once

#include "RavuzProviders/RavuzProviders.h"

#include <juce_core/juce_core.h>

// Request bodies for the language-model services. Both forms return an empty
// string on any failure (bad input, failed configuration check, body over
// 100,000 bytes) and never touch the network.

namespace zel
{

// Responses-API body (the base every dialect is converted from).
juce::String ravuzRequest (const juce::String& prompt, const juce::String& context,
                           const juce::var& current, bool research, const juce::String& model);

// Body in the configured provider's dialect.
juce::String ravuzRequest (const juce::String& prompt, const juce::String& context,
                           const juce::var& current, bool research,
                           const RavuzProviderConfig& config);

// True when the description names a note and a scale ("F# minor", "Cdorian").
// Only then are the song key, scale and custom mask offered to the model;
// the service repeats the test on the reply.
bool songSupplied (const juce::String& description);

// The song key, scale and custom mask: the ids songSupplied guards.
bool isSongKeyParameter (const juce::String& id);

} // namespace zel
