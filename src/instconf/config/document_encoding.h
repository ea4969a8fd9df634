#pragma once

#include <string_view>


namespace instconf {

// The encodings a configuration document is read in.
enum class DocumentEncoding { utf8, utf16le, utf16be, latin1, windows1252 };

// True for the encodings of one byte a character (ISO-8859-1, Windows-1252).
constexpr bool isSingleByte(DocumentEncoding encoding) {
    return encoding == DocumentEncoding::latin1 || encoding == DocumentEncoding::windows1252;
}

// How the document of these bytes is read. A UTF-16 byte-order mark, or "<?xml" in UTF-16,
// makes it UTF-16. Otherwise it is UTF-8 (bytes that are not are kept, see decodeText),
// whatever its declaration says, unless the bytes are not valid UTF-8 and the declaration
// names ISO-8859-1 by one of its registered names (then it is Latin-1) or Windows-1252 as
// "windows-1252" or "cp1252" (then it is Windows-1252).
DocumentEncoding documentEncoding(std::string_view bytes);

// "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1" or "Windows-1252".
const char* encodingName(DocumentEncoding encoding);
}  // namespace instconf
