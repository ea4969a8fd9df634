#include "instconf/config/pugi_text.h"

#include <type_traits>

#include "instconf/config/character_references.h"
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

}  // namespace

PugiBuffer toPugiBuffer(DocumentBytes bytes) {
#ifdef PUGIXML_WCHAR_MODE
    return decodeText(bytes);
#else
    return bytes;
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
#ifdef PUGIXML_WCHAR_MODE
    return decodeText(bytes).substr(0, offset);
#else
    return decodeText(bytes.substr(0, offset));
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
