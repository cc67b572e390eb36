#include "Ravuz/RavuzJSON.h"

namespace zel
{

namespace
{
constexpr int maxDepth = 64;
constexpr int maxIntegerDigits = 15;
constexpr int maxExponent = 308;

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// Scans one number token starting at `p` (a digit or '-') and advances past
// it; false when the framework's reader would not read it as written.
bool scanNumber (juce::String::CharPointerType& p)
{
    if (*p == '-')
    {
        ++p;
        if (! isDigit (*p))
            return false;
    }

    int integerDigits = 0;
    while (isDigit (*p))
    {
        ++integerDigits;
        ++p;
    }
    if (integerDigits > maxIntegerDigits)
        return false;

    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            ++p;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! isDigit (*p))
            return false;

        int exponent = 0;
        while (isDigit (*p))
        {
            exponent = juce::jmin (exponent * 10 + static_cast<int> (*p - '0'), maxExponent + 1);
            ++p;
        }
        if (exponent > maxExponent)
            return false;
    }
    return true;
}

// Mirrors the framework parser's view of strings (double or single quotes,
// backslash escapes) so brackets and digits inside strings are not counted.
bool screen (const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (c == '"' || c == '\'')
        {
            ++p;
            while (! p.isEmpty() && *p != c)
            {
                if (*p == '\\')
                {
                    ++p;
                    if (p.isEmpty())
                        return true; // unterminated: the parser reports it
                }
                ++p;
            }
            if (! p.isEmpty())
                ++p;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (c == '-' || isDigit (c))
        {
            if (! scanNumber (p))
                return false;
            continue;
        }
        ++p;
    }
    return true;
}
} // namespace

bool parseRavuzJSON (const juce::String& text, juce::var& result)
{
    result = juce::var();
    if (! screen (text))
        return false;
    if (juce::JSON::parse (text, result).failed())
    {
        result = juce::var();
        return false;
    }
    return true;
}

juce::String writeRavuzJSON (const juce::var& value)
{
    const auto text = juce::JSON::toString (value, true, 15);

    // The framework writes BEL as "\a", which JSON does not have. Its output
    // is pure ASCII and every backslash in it starts an escape, so escapes
    // can be walked pairwise.
    if (! text.contains ("\\a"))
        return text;

    juce::MemoryOutputStream fixed (text.getNumBytesAsUTF8() + 64);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '\\')
        {
            fixed << static_cast<char> (c);
            continue;
        }
        const auto next = p.getAndAdvance();
        if (next == 'a')
            fixed << "\\u0007";
        else
            fixed << '\\' << static_cast<char> (next);
    }
    return fixed.toString();
}

} // namespace zel

