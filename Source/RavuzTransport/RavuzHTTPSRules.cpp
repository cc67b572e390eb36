#include "RavuzTransport/RavuzHTTPSRules.h"

namespace zel
{

bool ravuzCurlRuntimeUsable (const curl_version_info_data* info)
{
    // The c-ares version field exists from the second age of the record on.
    if (info == nullptr || info->age < CURLVERSION_SECOND)
        return false;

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
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    std::size_t i = 0;

    while (i < size)
    {
        const unsigned char lead = s[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0) low = 0xa0;  // overlong
            if (lead == 0xed) high = 0x9f; // surrogates
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0) low = 0x90;  // overlong
            if (lead == 0xf4) high = 0x8f; // above U+10FFFF
        }
        else
            return false; // a stray continuation byte, an overlong two-byte lead or no lead at all

        if (size - i - 1 < extra)
            return false;

        if (s[i + 1] < low || s[i + 1] > high)
            return false;

        for (std::size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

} // namespace zel
