#pragma once

#include "Ravuz/RavuzParameters.h"
#include "RavuzProviders/RavuzProviders.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Request bodies for the language-model services. Every form returns an empty
// string on any failure (bad input, failed configuration check, body over
// 100,000 bytes) and never touches the network.

namespace zel
{

struct ParameterSpec;

// One parameter offered to the model: its table row and the current value sent
// with it (copied as given, or the row's initial value).
struct RavuzOfferedParameter
{
    const ParameterSpec* spec = nullptr;
    juce::var current;
};

// What the user asks, read and checked once: the description, the earlier
// conversation, the parameters offered with their current values and whether
// the description names a key and a scale. Each provider's body is written from
// it directly, and the service takes its song-key flag from it.
class RavuzAsk
{
public:
    // The ask, or nothing when the description is empty when trimmed or longer
    // than 4000 characters, the conversation is longer than 8000 characters or
    // `current` (parameter id to raw value) is not an object.
    static std::optional<RavuzAsk> make (const juce::String& description, const juce::String& conversation,
                                         const juce::var& current);

    const juce::String& description() const noexcept { return description_; }
    const juce::String& conversation() const noexcept { return conversation_; }
    const std::vector<RavuzOfferedParameter>& parameters() const noexcept { return parameters_; }
    bool songSupplied() const noexcept { return songSupplied_; }

private:
    RavuzAsk() = default;

    juce::String description_;
    juce::String conversation_;
    std::vector<RavuzOfferedParameter> parameters_; // offered rows in table order
    bool songSupplied_ = false;
};

// Body in the configured provider's dialect.
juce::String ravuzRequest (const RavuzAsk& ask, bool research, const RavuzProviderConfig& config);

// The same for the page's inputs: the ask is made first.
juce::String ravuzRequest (const juce::String& prompt, const juce::String& context,
                           const juce::var& current, bool research,
                           const RavuzProviderConfig& config);

// Responses-API body for a bare model id.
juce::String ravuzRequest (const juce::String& prompt, const juce::String& context,
                           const juce::var& current, bool research, const juce::String& model);

// True when the description names a note and a scale ("F# minor", "Cdorian").
// Only then are the song key, scale and custom mask offered to the model;
// the service repeats the test on the reply.
bool songSupplied (const juce::String& description);

} // namespace zel
