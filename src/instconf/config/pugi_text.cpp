#include "instconf/config/pugi_text.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "instconf/config/character_references.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

static_assert(sizeof(pugi::char_t) == sizeof(PugiUnit), "pugixml's text must be UTF-8 bytes or UTF-16 units");

std::basic_string_view<PugiUnit> unitsOf(const pugi::char_t* text) {
    return reinterpret_cast<const PugiUnit*>(text);
}

WideString decode(std::basic_string_view<PugiUnit> units) {
#ifdef PUGIXML_WCHAR_MODE
    return WideString(units);
#else
    return decodeText(units);
#endif
}

// Compares the ASCII start of the text unit by unit, and builds the text only when it has
// more than that: any unit past ASCII, or a reference where references count.
template <typename Build>
bool equals(const pugi::char_t* pugiText, std::u16string_view text, bool references, Build build) {
    const std::basic_string_view<PugiUnit> units = unitsOf(pugiText);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto unit = static_cast<std::make_unsigned_t<PugiUnit>>(units[i]);
        if (unit >= 0x80 || (references && unit == '&')) return build(pugiText) == text;
        if (i == text.size() || text[i] != unit) return false;
    }
    return units.size() == text.size();
}

#ifndef PUGIXML_WCHAR_MODE
// A document in another encoding is turned into UTF-8 a slice at a time, so that its text
// is never held whole as UTF-16 beside it.
constexpr std::size_t sliceSize = std::size_t{1} << 20;

DocumentBytes utf8Of(std::string_view bytes, TextEncoding encoding) {
    const ByteOrder order = byteOrder(encoding);
    DocumentBytes utf8;
    // A Latin-1 byte takes at most two bytes of UTF-8, a Windows-1252 one three (U+20AC), two
    // bytes of UTF-16 at most three, and an odd last byte the three of U+FFFD.
    utf8.reserve((encoding == TextEncoding::windows1252 ? 3 : 2) * bytes.size() + 3);
    WideString text;
    std::string piece;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = std::min(start + sliceSize, bytes.size());
        // Not between the two units of a surrogate pair.
        if (!isSingleByte(encoding) && end < bytes.size() &&
            isHighSurrogate(unitAt(bytes.data() + end - 2, order))) {
            end = std::min(end + 2, bytes.size());
        }
        encodeText(decodeDocument(bytes.substr(start, end - start), encoding), piece);
        std::memcpy(utf8.data() + utf8.size(), piece.data(), piece.size());
        utf8.resize(utf8.size() + piece.size());
        start = end;
    }
    return utf8;
}
#endif

}  // namespace

PugiBuffer toPugiBuffer(DocumentBytes bytes, TextEncoding encoding) {
#ifdef PUGIXML_WCHAR_MODE
    return decodeDocument(bytes, encoding);
#else
    return encoding == TextEncoding::utf8 ? std::move(bytes) : utf8Of(bytes, encoding);
#endif
}

pugi::xml_encoding pugiBufferEncoding() {
#ifdef PUGIXML_WCHAR_MODE
    return pugi::encoding_wchar;
#else
    return pugi::encoding_utf8;
#endif
}

WideString textBefore(std::string_view bytes, std::size_t offset) {
    const TextEncoding encoding = documentEncoding(bytes);
#ifdef PUGIXML_WCHAR_MODE
    return decodeDocument(bytes, encoding).substr(0, offset);
#else
    // The parser may stop inside a character: the text before it ends where that character
    // starts, as it does for a build that parses UTF-16.
    const auto before = [offset](std::string_view utf8) {
        std::size_t end = std::min(offset, utf8.size());
        while (end > 0 && end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80 &&
               offset - end < 3) {
            --end;
        }
        return decodeText(utf8.substr(0, end));
    };
    if (encoding == TextEncoding::utf8) return before(bytes);
    return before(utf8Of(bytes, encoding));
#endif
}

WideString nameFromPugi(const pugi::char_t* name) { return decode(unitsOf(name)); }

WideString valueFromPugi(const pugi::char_t* value) {
    const std::basic_string_view<PugiUnit> units = unitsOf(value);
    if (units.find('&') == units.npos) return decode(units);
    return resolveReferences(decode(units));
}

bool nameEquals(const pugi::char_t* name, std::u16string_view text) { return equals(name, text, false, nameFromPugi); }

bool valueEquals(const pugi::char_t* value, std::u16string_view text) {
    return equals(value, text, true, valueFromPugi);
}

}  // namespace instconf
