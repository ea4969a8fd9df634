#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "instconf/config/document_encoding.h"
#include "instconf/config/document_text.h"
#include "instconf/config/document_file.h"
#include "instconf/support/wide_string.h"

// pugixml's text and the tool's: pugixml holds UTF-16 in its wide-character build (the
// Windows one) and UTF-8 in its char build; the tool gets the same text from either.
namespace instconf {

// A document as pugixml parses it, in place.
#ifdef PUGIXML_WCHAR_MODE
using PugiUnit = char16_t;  // pugixml's wchar_t, one UTF-16 code unit on Windows
using PugiBuffer = WideString;
#else
using PugiUnit = char;
using PugiBuffer = DocumentBytes;
#endif

// The document's bytes, in encoding, as pugixml's build takes them: its text in UTF-16 (see
// decodeDocument), or in UTF-8: a UTF-8 document's bytes themselves.
PugiBuffer toPugiBuffer(DocumentBytes bytes, TextEncoding encoding);
// How pugixml is to read a PugiBuffer.
pugi::xml_encoding pugiBufferEncoding();
// The text of the document's bytes before offset, a position in its PugiBuffer.
WideString textBefore(std::string_view bytes, std::size_t offset);

// A name of an element or attribute as the tool holds it.
WideString nameFromPugi(const pugi::char_t* name);
// A value as the tool holds it, its references resolved (see resolveReferences): pugixml
// parses without resolving them, so that both builds give the same text.
WideString valueFromPugi(const pugi::char_t* value);

// nameFromPugi(name) == text, and valueFromPugi(value) == text, without building the
// name or value when it is plain ASCII.
bool nameEquals(const pugi::char_t* name, std::u16string_view text);
bool valueEquals(const pugi::char_t* value, std::u16string_view text);

}  // namespace instconf
