#include "instconf/support/text_encoding.h"

namespace instconf {

TextEncoding byteOrderMarkEncoding(std::string_view bytes) {
    const std::string_view mark = bytes.substr(0, 2);
    if (mark == "\xFF\xFE") return TextEncoding::utf16le;
    if (mark == "\xFE\xFF") return TextEncoding::utf16be;
    return TextEncoding::utf8;
}

const char* encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8: return "UTF-8";
        case TextEncoding::utf16le: return "UTF-16LE";
        case TextEncoding::utf16be: return "UTF-16BE";
        case TextEncoding::latin1: return "ISO-8859-1";
        case TextEncoding::windows1252: return "Windows-1252";
    }
    return "";
}

}  // namespace instconf
