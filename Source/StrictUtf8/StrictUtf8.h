#pragma once

// Framework-free; used by state and preset loading and by the assistant's
// HTTPS replies.

#include <cstddef>
#include <string_view>

namespace zel
{

inline bool isUtf8Continuation (unsigned char c) noexcept { return (c & 0xC0u) == 0x80u; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// cut sequence and no zero byte. The framework's own check is looser (it stops
// at a zero byte and accepts overlong forms), and its decoder trusts lead bytes,
// so text that reaches it from a file or the network passes this first.
inline bool isStrictUtf8 (std::string_view text) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;

    while (i < size)
    {
        const unsigned char c = bytes[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte

        if (c >= 0xC2 && c <= 0xDF)      { extra = 1; }
        else if (c == 0xE0)              { extra = 2; low = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) { extra = 2; }
        else if (c == 0xED)              { extra = 2; high = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) { extra = 2; }
        else if (c == 0xF0)              { extra = 3; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) { extra = 3; }
        else if (c == 0xF4)              { extra = 3; high = 0x8F; }
        else
            return false;

        if (size - i <= extra)
            return false;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (std::size_t k = 2; k <= extra; ++k)
            if (! isUtf8Continuation (bytes[i + k]))
                return false;

        i += extra + 1;
    }

    return true;
}

} // namespace zel
