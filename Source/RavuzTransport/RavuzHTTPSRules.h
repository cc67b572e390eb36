#pragma once

#include "RavuzProviders/RavuzProviders.h"

#include <juce_core/juce_core.h>
#include <curl/curl.h>

#include <cstddef>

// The fixed rules of the HTTPS exchange that do not need a network:
// which libcurl may be used, which headers a request carries and which reply
// bytes count as text.

namespace zel
{

// True when the version record names a c-ares version and has asynchronous
// name resolution, so that no lookup can hold up a cancel.
bool ravuzCurlRuntimeUsable (const curl_version_info_data* info);

// The request headers in sending order: the content type, then the key in
// "x-goog-api-key" for Gemini or in "Authorization: Bearer" for the others.
juce::StringArray ravuzRequestHeaders (RavuzProvider provider, const juce::String& key);

// Well-formed UTF-8 with no NUL byte: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence. A NUL is refused because the text
// type would silently end the reply there.
bool ravuzReplyIsText (const char* bytes, std::size_t size);

} // namespace zel
