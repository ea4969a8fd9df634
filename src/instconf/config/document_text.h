#pragma once

#include <string_view>

#include "instconf/config/document_encoding.h"
#include "instconf/support/wide_string.h"

// A document's text from its bytes, beside the reading of its encoding in
// document_encoding.cpp; not part of the installed library.
namespace instconf {

// The text of the bytes in encoding: UTF-8 as decodeText, UTF-16 as decodeUtf16 (a
// byte-order mark stays as U+FEFF, as in UTF-8), Latin-1 and Windows-1252 one character
// per byte. Windows-1252's five unassigned bytes (0x81 0x8D 0x8F 0x90 0x9D) become the lone
// surrogates U+DC81.. that decodeText gives a byte that is not UTF-8: they reach the
// output as the bytes they were.
WideString decodeDocument(std::string_view bytes, TextEncoding encoding);

}  // namespace instconf
