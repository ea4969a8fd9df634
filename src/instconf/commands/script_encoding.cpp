/*
 * Chooses between plain bytes and the two UTF-16 byte orders from a script's first two bytes; the
 * unit size and the encoding of inserted text both follow from that choice.
 */
#include "instconf/commands/script_encoding.h"

#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {

ScriptEncoding scriptEncoding(std::string_view start) {
    // A start shorter than two bytes, even an empty one, matches neither mark and counts as bytes,
    // since substr shortens the length to what is there.
    if (start.substr(0, 2) == "\xFF\xFE") return ScriptEncoding::utf16le;
    if (start.substr(0, 2) == "\xFE\xFF") return ScriptEncoding::utf16be;
    return ScriptEncoding::bytes;
}

std::size_t unitSize(ScriptEncoding encoding) { return encoding == ScriptEncoding::bytes ? 1 : 2; }

std::string scriptBytes(std::u16string_view text, ScriptEncoding encoding) {
    switch (encoding) {
        case ScriptEncoding::bytes: break;
        case ScriptEncoding::utf16le: return encodeUtf16(text, ByteOrder::littleEndian);
        case ScriptEncoding::utf16be: return encodeUtf16(text, ByteOrder::bigEndian);
    }
    return encodeText(text);
}

}  // namespace instconf
