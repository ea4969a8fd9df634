#pragma once

#include <string_view>

#include "instconf/support/text_encoding.h"

namespace instconf {

// How the document of these bytes is read. A UTF-16 byte-order mark, or "<?xml" in UTF-16,
// makes it UTF-16. Otherwise it is UTF-8 (bytes that are not are kept, see decodeText),
// whatever its declaration says, unless the bytes are not valid UTF-8 and the declaration
// names ISO-8859-1 by one of its registered names (then it is Latin-1) or Windows-1252 as
// "windows-1252" or "cp1252" (then it is Windows-1252).
TextEncoding documentEncoding(std::string_view bytes);

}  // namespace instconf
