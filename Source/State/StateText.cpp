#include "State/StateText.h"
#include "StrictUtf8/StrictUtf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::statetext
{

namespace
{
    class FileHandle
    {
    public:
        explicit FileHandle (int descriptor) noexcept : fd (descriptor) {}
        ~FileHandle()
        {
            if (fd >= 0)
                ::close (fd);
        }
        FileHandle (const FileHandle&) = delete;
        FileHandle& operator= (const FileHandle&) = delete;

        int fd;
    };

    std::uint32_t readLittleEndian32 (const unsigned char* bytes) noexcept
    {
        return static_cast<std::uint32_t> (bytes[0])
             | (static_cast<std::uint32_t> (bytes[1]) << 8)
             | (static_cast<std::uint32_t> (bytes[2]) << 16)
             | (static_cast<std::uint32_t> (bytes[3]) << 24);
    }

    bool isAsciiSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isHexDigit (char c) noexcept
    {
        return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool isNameStart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    bool isNameChar (char c) noexcept
    {
        return isNameStart (c) || isDigit (c) || c == '-' || c == '.';
    }

    bool startsWith (std::string_view text, std::size_t at, std::string_view prefix) noexcept
    {
        return text.size() - at >= prefix.size() && text.compare (at, prefix.size(), prefix) == 0;
    }

    // A complete reference at text[at] == '&': "&name;", "&#digits;" or "&#xhex;".
    // The parser's numeric-reference reader steps over the terminating zero of
    // its text when a reference is cut off, so every reference must end in ';'.
    bool isCompleteReference (std::string_view text, std::size_t at, std::size_t& end) noexcept
    {
        std::size_t i = at + 1;

        if (i < text.size() && text[i] == '#')
        {
            ++i;
            const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
            if (hex)
                ++i;

            const std::size_t digitsStart = i;
            while (i < text.size() && (hex ? isHexDigit (text[i]) : isDigit (text[i])))
                ++i;

            if (i == digitsStart)
                return false;
        }
        else
        {
            if (i >= text.size() || ! isNameStart (text[i]))
                return false;

            while (i < text.size() && isNameChar (text[i]))
                ++i;
        }

        if (i >= text.size() || text[i] != ';')
            return false;

        end = i + 1;
        return true;
    }

    // Checks plain text (between markup, or inside a quoted attribute value)
    // from `from` up to the next '<' or the end; returns where it stopped, or
    // npos when a reference is malformed.
    std::size_t skipCharacterData (std::string_view text, std::size_t from, char quote) noexcept
    {
        std::size_t i = from;

        while (i < text.size())
        {
            const char c = text[i];

            if (c == '<' || (quote != 0 && c == quote))
                return i;

            if (c == '&')
            {
                std::size_t end = 0;
                if (! isCompleteReference (text, i, end))
                    return std::string_view::npos;
                i = end;
                continue;
            }

            ++i;
        }

        return i;
    }

    // A start or end tag from text[at] == '<' to its '>'; sets `selfClosing`.
    // Quoted values may hold '>' but never '<'. Returns npos when malformed.
    std::size_t skipTag (std::string_view text, std::size_t at, bool& selfClosing) noexcept
    {
        std::size_t i = at + 1;
        char previous = 0;

        while (i < text.size())
        {
            const char c = text[i];

            if (c == '<')
                return std::string_view::npos;

            if (c == '>')
            {
                selfClosing = previous == '/';
                return i + 1;
            }

            if (c == '"' || c == '\'')
            {
                const std::size_t end = skipCharacterData (text, i + 1, c);
                if (end == std::string_view::npos || end >= text.size() || text[end] != c)
                    return std::string_view::npos;
                i = end + 1;
                previous = c;
                continue;
            }

            previous = c;
            ++i;
        }

        return std::string_view::npos;
    }
}

bool readBoundedFile (const std::string& path, std::string& text)
{
    text.clear();

    // Non-blocking, so that a named pipe cannot stall the open; it is refused
    // below like every other file that is not regular.
    const FileHandle file (::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0)
        return false;

    struct stat info {};
    if (::fstat (file.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    // The reported size is only a hint (files grow, some report 0), so read
    // until end of file or until one byte more than allowed has arrived.
    std::string buffer (maximumBytes + 1, '\0');
    std::size_t total = 0;

    while (total < buffer.size())
    {
        const ssize_t got = ::read (file.fd, buffer.data() + total, buffer.size() - total);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (got == 0)
            break;

        total += static_cast<std::size_t> (got);
    }

    if (total > maximumBytes)
        return false;

    buffer.resize (total);
    text = std::move (buffer);
    return true;
}

bool unwrapStateBlock (const void* data, std::size_t size, std::string_view& text)
{
    constexpr std::uint32_t magic = 0x21324356u;
    constexpr std::size_t headerBytes = 8;

    if (data == nullptr || size <= headerBytes)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (readLittleEndian32 (bytes) != magic)
        return false;

    const auto storedLength = static_cast<std::int32_t> (readLittleEndian32 (bytes + 4));
    if (storedLength <= 0)
        return false;

    const std::size_t length = std::min (size - headerBytes, static_cast<std::size_t> (storedLength));
    const auto* start = reinterpret_cast<const char*> (bytes + headerBytes);
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, length));

    text = std::string_view (start, zero != nullptr ? static_cast<std::size_t> (zero - start) : length);
    return true;
}

bool isCheckedXmlText (std::string_view text)
{
    if (text.empty() || ! isStrictUtf8 (text))
        return false;

    std::size_t i = 0;

    // One XML declaration is allowed, and only before anything else.
    while (i < text.size() && isAsciiSpace (text[i]))
        ++i;

    if (startsWith (text, i, "<?xml")
        && (startsWith (text, i + 5, "?>") || (i + 5 < text.size() && isAsciiSpace (text[i + 5]))))
    {
        const auto close = text.find ("?>", i + 5);
        if (close == std::string_view::npos)
            return false;
        i = close + 2;
    }

    int depth = 0;

    while (i < text.size())
    {
        i = skipCharacterData (text, i, 0);
        if (i == std::string_view::npos)
            return false;
        if (i >= text.size())
            break;

        // text[i] == '<'
        if (startsWith (text, i, "<!--"))
        {
            const auto close = text.find ("-->", i + 4);
            if (close == std::string_view::npos)
                return false;
            i = close + 3;
            continue;
        }

        // DOCTYPE (which can name files for the parser to open), CDATA and any
        // other declaration; processing instructions (one followed by text
        // inside an element sends the parser into an endless loop).
        if (startsWith (text, i, "<!") || startsWith (text, i, "<?"))
            return false;

        const bool endTag = startsWith (text, i, "</");
        bool selfClosing = false;
        const std::size_t next = skipTag (text, i, selfClosing);
        if (next == std::string_view::npos)
            return false;

        if (endTag)
        {
            if (depth == 0)
                return false;
            --depth;
        }
        else if (! selfClosing && ++depth > maximumDepth)
        {
            return false;
        }

        i = next;
    }

    return true;
}

std::string_view withoutByteOrderMark (std::string_view text)
{
    if (text.size() >= 3 && text.compare (0, 3, "\xEF\xBB\xBF") == 0)
        text.remove_prefix (3);
    return text;
}

bool parseDecimal (std::string_view text, double& value)
{
    while (! text.empty() && isAsciiSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isAsciiSpace (text.back()))
        text.remove_suffix (1);

    if (! text.empty() && text.front() == '+')
    {
        text.remove_prefix (1);
        if (! text.empty() && text.front() == '-')
            return false;
    }

    // Only plain decimal notation; from_chars alone would also take "inf",
    // "nan" and hexadecimal forms. On the way, note the power of ten of the
    // first significant digit, so an out-of-range result can be told apart:
    // too small for a double reads as 0, too large is refused.
    std::size_t i = (! text.empty() && text.front() == '-') ? 1 : 0;
    std::size_t digits = 0;
    long long leadingPower = 0;
    bool significant = false;

    while (i < text.size() && isDigit (text[i]))
    {
        significant = significant || text[i] != '0';
        if (significant)
            ++leadingPower;
        ++i;
        ++digits;
    }
    --leadingPower; // "123" leads with 10^2; with no integer digits this is -1 so far
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && isDigit (text[i]))
        {
            if (! significant && text[i] == '0')
                --leadingPower;
            significant = significant || text[i] != '0';
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        std::size_t exponentDigits = 0;
        long long exponent = 0;
        while (i < text.size() && isDigit (text[i]))
        {
            exponent = std::min (1000000000LL, exponent * 10 + (text[i] - '0'));
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
        leadingPower += negativeExponent ? -exponent : exponent;
    }

    if (i != text.size())
        return false;

    double parsed = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), parsed);
    if (result.ptr != text.data() + text.size())
        return false;
    if (result.ec == std::errc::result_out_of_range && leadingPower < 0)
        parsed = 0.0; // a finite decimal too small for a double
    else if (result.ec != std::errc())
        return false;

    value = parsed;
    return true;
}

long long parseLeadingInteger (std::string_view text)
{
    constexpr long long limit = 1000000000000LL;

    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace (text[i]))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    long long result = 0;
    while (i < text.size() && isDigit (text[i]))
    {
        result = std::min (limit, result * 10 + (text[i] - '0'));
        ++i;
    }

    return negative ? -result : result;
}

} // namespace zel::statetext
