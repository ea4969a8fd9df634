#pragma once

#include <cstddef>
#include <string_view>

namespace instconf {

// The order of the two bytes of a UTF-16 code unit in a file.
enum class ByteOrder { littleEndian, bigEndian };

// The encodings of the text files that instconf reads. A configuration document is read in
// any of them; a script of "-nsconfig" in UTF-16 where its byte-order mark says so, else as
// UTF-8, whose bytes are searched as they are (bytes that are not UTF-8 are kept).
enum class TextEncoding { utf8, utf16le, utf16be, latin1, windows1252 };

// UTF-16LE or UTF-16BE when bytes start with that byte-order mark, else UTF-8.
TextEncoding byteOrderMarkEncoding(std::string_view bytes);

// "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1" or "Windows-1252".
const char* encodingName(TextEncoding encoding);

constexpr bool isUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::utf16le || encoding == TextEncoding::utf16be;
}

// True for the encodings of one byte a character (ISO-8859-1, Windows-1252).
constexpr bool isSingleByte(TextEncoding encoding) {
    return encoding == TextEncoding::latin1 || encoding == TextEncoding::windows1252;
}

// The bytes of one code unit: 2 in UTF-16, else 1.
constexpr std::size_t codeUnitSize(TextEncoding encoding) { return isUtf16(encoding) ? 2 : 1; }

// The order of a UTF-16 code unit's bytes; little-endian for the encodings without one.
constexpr ByteOrder byteOrder(TextEncoding encoding) {
    return encoding == TextEncoding::utf16be ? ByteOrder::bigEndian : ByteOrder::littleEndian;
}

}  // namespace instconf
