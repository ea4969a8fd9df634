#pragma once

#include <string_view>

#include "instconf/support/text_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// How the document of these bytes is read. A UTF-16 byte-order mark, or "<?xml" in UTF-16,
// makes it UTF-16. Otherwise it is UTF-8 (bytes that are not are kept, see decodeText),
// whatever its declaration says, unless the bytes are not valid UTF-8 and the declaration
// names ISO-8859-1 by one of its registered names (then it is Latin-1) or Windows-1252 as
// "windows-1252" or "cp1252" (then it is Windows-1252).
TextEncoding documentEncoding(std::string_view bytes);

// The text of the bytes in encoding: UTF-8 as decodeText, UTF-16 as decodeUtf16 (a
// byte-order mark stays as U+FEFF, as in UTF-8), Latin-1 and Windows-1252 one character
// per byte. Windows-1252's five unassigned bytes (0x81 0x8D 0x8F 0x90 0x9D) become the lone
// surrogates U+DC81.. that decodeText gives a byte that is not UTF-8: they reach the
// output as the bytes they were.
WideString decodeDocument(std::string_view bytes, TextEncoding encoding);

}  // namespace instconf
