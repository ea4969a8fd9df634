#pragma once

#include <pugixml.hpp>

#include <string>

#include "support/utf8.h"
#include "support/wide_string.h"

// pugixml's own text: UTF-16 in its wide-character build (the Windows one), UTF-8 in its
// char build. Either way names and values reach the rest of the tool unchanged.
namespace instconf {

using PugiText = std::basic_string<pugi::char_t>;

#ifdef PUGIXML_WCHAR_MODE
static_assert(sizeof(pugi::char_t) == sizeof(char16_t), "wide pugixml must hold UTF-16");
constexpr pugi::xml_encoding pugiTextEncoding = pugi::encoding_wchar;

inline PugiText toPugi(const WideString& text) { return PugiText(text.begin(), text.end()); }
inline WideString fromPugi(const pugi::char_t* text) {
    return WideString(reinterpret_cast<const char16_t*>(text));
}
#else
constexpr pugi::xml_encoding pugiTextEncoding = pugi::encoding_utf8;

inline PugiText toPugi(const WideString& text) { return encodeText(text); }
inline WideString fromPugi(const pugi::char_t* text) { return decodeText(text); }
#endif

}  // namespace instconf
