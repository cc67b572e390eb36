#pragma once

#include <juce_core/juce_core.h>

// The assistant's JSON reading and writing. Replies come from the network, so
// text is screened before the framework's recursive parser sees it, and
// request bodies are made strictly valid JSON.

namespace zel
{

// Parses an object or array; false (and a void result) when the text is not
// JSON, nests deeper than 64 brackets, or holds a number the reader would not
// read as written (more than 15 integer digits, an exponent beyond +-308, a
// minus sign not followed by a digit).
bool parseRavuzJSON (const juce::String& text, juce::var& result);

// Writes a value as one line of JSON with at most 15 decimal places; every
// control character without a short JSON escape goes out as \u00XX.
juce::String writeRavuzJSON (const juce::var& value);

} // namespace zel
