/*
 * Checks used by ravuzHTTPS: one before the transfer (can this libcurl be cancelled while it looks
 * up names), one while building the request (which headers), and one after it (is the reply text).
 */
#include "RavuzTransport/RavuzHTTPSRules.h"
#include "StrictUtf8/StrictUtf8.h"

namespace zel
{

bool ravuzCurlRuntimeUsable (const curl_version_info_data* info)
{
    // The c-ares version field exists from the second age of the record on.
    if (info == nullptr || info->age < CURLVERSION_SECOND)
        return false;

    // Both conditions must hold: a non-empty c-ares version string alone, or the
    // asynchronous-lookup feature bit alone, is refused.
    const bool namesAres = info->ares != nullptr && info->ares[0] != '\0';
    const bool asyncLookups = (info->features & CURL_VERSION_ASYNCHDNS) != 0;
    return namesAres && asyncLookups;
}

juce::StringArray ravuzRequestHeaders (RavuzProvider provider, const juce::String& key)
{
    juce::StringArray headers;
    headers.add ("Content-Type: application/json");

    if (provider == RavuzProvider::Gemini)
        headers.add ("x-goog-api-key: " + key);
    else
        headers.add ("Authorization: Bearer " + key);

    return headers;
}

bool ravuzReplyIsText (const char* bytes, std::size_t size)
{
    // The view spans exactly size bytes, so an embedded NUL is examined rather than ending the
    // text early.
    return isStrictUtf8 ({ bytes, size });
}

} // namespace zel
