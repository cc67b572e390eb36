#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Raw-text safety for the state document, shared by host state blocks and
// preset files. Preset files are shared between users, so their bytes are
// treated as hostile: they are read with a hard size bound and checked before
// any XML parser sees them. Framework-free so it can be exercised directly.

namespace zel::statetext
{

// Largest state block or preset file accepted, in bytes.
constexpr std::size_t maximumBytes = 1048576;

// Deepest element nesting accepted. The document needs two levels (the root
// and its "PARAM" children); a small bound keeps the recursive parser's stack
// safe against deeply nested input.
constexpr int maximumDepth = 8;

// Reads a whole file into text. Fails when the path (after following links) is
// not a regular file, cannot be read, or holds more than maximumBytes; never
// reads more than maximumBytes + 1 bytes, whatever size the file claims.
bool readBoundedFile (const std::string& path, std::string& text);

// Unwraps the framework's state-block wrapper (little-endian magic 0x21324356,
// little-endian text length, the text, a terminating zero). The text is the
// stored length or the bytes present, whichever is smaller, and ends at the
// first zero byte. Fails on a short block, a wrong magic or a length below 1.
bool unwrapStateBlock (const void* data, std::size_t size, std::string_view& text);

// True when text is fit to hand to the framework's XML parser: valid UTF-8
// throughout with no zero byte; no DOCTYPE, CDATA or other "<!" markup besides
// comments; no processing instruction other than one leading XML declaration;
// every '&' starts a complete reference; no '<' inside a tag; no end tag
// without a start; elements nested at most maximumDepth deep.
//
// Some malformed text that the framework's lenient parser would still read
// with its root intact is refused on purpose, because a state or preset that
// is not well-formed was not written by this program and its meaning is a
// guess: a '<' inside an attribute value or a tag, an end tag with no open
// element (also after the root has closed), and a comment or tag left open at
// the end of the text.
bool isCheckedXmlText (std::string_view text);

// A leading UTF-8 byte-order mark is dropped (editors add one to text files).
std::string_view withoutByteOrderMark (std::string_view text);

// Parses a whole decimal number ("-22", "0.7", "1e-05", surrounding spaces
// allowed). A number too small for a double ("1e-400") reads as 0. Fails on
// anything else: empty text, "abc", "0x10", "inf", "nan", trailing garbage, or
// a magnitude beyond double range ("1e400").
bool parseDecimal (std::string_view text, double& value);

// Reads a leading integer the way attribute integers are read: optional spaces
// and sign, then digits up to the first non-digit; 0 when there are none.
// Saturates instead of overflowing.
long long parseLeadingInteger (std::string_view text);

} // namespace zel::statetext
