/*
 * Gives the text of an NSIS file in UTF-8 and reads such files from disk. readNsisFile checks the
 * path, collects the bytes and has nsisText convert them; the byte-order mark stays until a caller
 * takes it off with withoutByteOrderMark.
 */
#include "instconf/check/nsis/nsis_source.h"

#include "instconf/support/input_file.h"
#include "instconf/support/text_encoding.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {

std::string nsisText(std::string_view bytes) {
    const TextEncoding encoding = byteOrderMarkEncoding(bytes);
    if (encoding == TextEncoding::utf8) return std::string(bytes);
    return encodeText(decodeUtf16(bytes, encoding == TextEncoding::utf16le ? ByteOrder::littleEndian
                                                                            : ByteOrder::bigEndian));
}

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    // substr stops at the end, so a text shorter than the mark is simply unequal.
    if (text.substr(0, mark.size()) == mark) text.remove_prefix(mark.size());
    return text;
}

bool readNsisFile(const WideString& path, std::string& text, std::string& why) {
    if (!isFileReadable(path)) {
        why = InputFile(path).errorText();  // opened only to say why: a pipe is readable, so never this one
        return false;
    }
    // Must come before the opening, which alone can block on a pipe.
    if (!isRegularFileAt(path)) {
        why = "it is no regular file, and is not opened";
        return false;
    }
    InputFile file(path);
    std::string bytes;
    // Asked again of the opened file, as the path may name something else by now.
    if (!file.isOpen() || !file.isRegularFile() ||
        !readToTheEnd(file, [&](std::string_view piece) { bytes += piece; })) {
        // A file that opened but is not regular may have no error text of its own.
        why = file.errorText().empty() ? "it is no regular file, and is not opened" : file.errorText();
        return false;
    }
    // Set only after a full read; a failure leaves text untouched.
    text = nsisText(bytes);
    return true;
}

}  // namespace instconf
