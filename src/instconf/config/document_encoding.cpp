#include "instconf/config/document_encoding.h"
#include "instconf/config/document_text.h"

#include <algorithm>

#include "instconf/support/characters.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

using namespace std::string_view_literals;

// ISO-8859-1 by every name the IANA registers for it.
constexpr std::string_view latin1Names[] = {"ISO-8859-1"sv, "ISO_8859-1"sv, "ISO_8859-1:1987"sv, "iso-ir-100"sv,
                                            "latin1"sv,     "l1"sv,         "IBM819"sv,          "CP819"sv,
                                            "csISOLatin1"sv};

// Windows-1252 by the names that documents use for it (IANA's, and Python's and iconv's).
constexpr std::string_view windows1252Names[] = {"windows-1252"sv, "cp1252"sv, "cswindows1252"sv};

// The characters of Windows-1252's bytes 0x80..0x9F; 0 for the five that it leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
constexpr char16_t windows1252High[32] = {
    u'\u20AC', 0,        u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,        u'\u017D', 0,
    0,        u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,        u'\u017E', u'\u0178'};

// The byte as Windows-1252 reads it. An unassigned byte is kept as the lone surrogate that
// decodeText gives a byte it cannot read, so that it reaches the output as it was.
char16_t fromWindows1252(unsigned char byte) {
    if (byte < 0x80 || byte > 0x9F) return byte;
    const char16_t character = windows1252High[byte - 0x80];
    return character != 0 ? character : static_cast<char16_t>(0xDC00 + byte);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The encoding that the XML declaration at the start of bytes names, or "".
std::string_view declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 || !isSpace(bytes[5])) return {};
    std::string_view declaration = bytes.substr(5, bytes.find("?>") - 5);
    for (std::size_t at; (at = declaration.find("encoding")) != declaration.npos;) {
        const bool isName = at > 0 && isSpace(declaration[at - 1]);
        declaration.remove_prefix(at + 8);
        if (!isName) continue;
        std::string_view rest = skipSpace(declaration);
        if (rest.empty() || rest.front() != '=') return {};
        rest = skipSpace(rest.substr(1));
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
        const std::size_t end = rest.find(rest.front(), 1);
        return end == rest.npos ? std::string_view() : rest.substr(1, end - 1);
    }
    return {};
}

template <std::size_t count>
bool isOneOf(std::string_view name, const std::string_view (&names)[count]) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](std::string_view known) { return equalsIgnoringCase(name, known); });
}

}  // namespace

TextEncoding documentEncoding(std::string_view bytes) {
    const TextEncoding marked = byteOrderMarkEncoding(bytes);
    if (marked != TextEncoding::utf8) return marked;
    const std::string_view start = bytes.substr(0, 10);
    if (start == "<\0?\0x\0m\0l\0"sv) return TextEncoding::utf16le;
    if (start == "\0<\0?\0x\0m\0l"sv) return TextEncoding::utf16be;
    // Many documents declare a legacy encoding and are saved as UTF-8: the bytes decide.
    const std::string_view declared = declaredEncoding(bytes);
    const bool latin1 = isOneOf(declared, latin1Names);
    if ((!latin1 && !isOneOf(declared, windows1252Names)) || isValidUtf8(bytes)) return TextEncoding::utf8;
    return latin1 ? TextEncoding::latin1 : TextEncoding::windows1252;
}

WideString decodeDocument(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::utf8) return decodeText(bytes);
    if (isUtf16(encoding)) return decodeUtf16(bytes, byteOrder(encoding));
    WideString text(bytes.size(), u'\0');
    const bool windows1252 = encoding == TextEncoding::windows1252;
    std::transform(bytes.begin(), bytes.end(), text.begin(), [windows1252](char byte) {
        const auto unsignedByte = static_cast<unsigned char>(byte);
        return windows1252 ? fromWindows1252(unsignedByte) : char16_t{unsignedByte};
    });
    return text;
}

}  // namespace instconf
