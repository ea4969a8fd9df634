#pragma once

#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

// The encodings a configuration document is read in.
enum class DocumentEncoding { utf8, utf16le, utf16be, latin1 };

// How the document of these bytes is read. A UTF-16 byte-order mark, or "<?xml" in UTF-16,
// makes it UTF-16. Otherwise it is UTF-8 (bytes that are not are kept, see decodeText),
// whatever its declaration says, unless the bytes are not valid UTF-8 and the declaration
// names ISO-8859-1 by one of its registered names: then it is Latin-1.
DocumentEncoding documentEncoding(std::string_view bytes);

// "UTF-8", "UTF-16LE", "UTF-16BE" or "ISO-8859-1".
const char* encodingName(DocumentEncoding encoding);

// The text of the bytes in encoding: UTF-8 as decodeText, UTF-16 as decodeUtf16 (a
// byte-order mark stays as U+FEFF, as in UTF-8), Latin-1 one character per byte.
WideString decodeDocument(std::string_view bytes, DocumentEncoding encoding);

}  // namespace instconf
