/*
 * Joins whole-file byte access to the UTF-8 conversions; bytes that are not valid UTF-8 survive a
 * read followed by a write.
 */
#include "support/text_file.h"

#include <string>

#include "support/file_system.h"
#include "support/utf8.h"

namespace instconf {

bool isFileReadable(const WideString& path) { return canOpenForReading(path); }

WideString readTextFile(const WideString& path, bool& ok) {
    std::string bytes;
    if (!readFileBytes(path, bytes)) return {};
    WideString text = decodeText(bytes);
    // Left untouched on failure, so a caller starting with false can tell an empty file from an
    // unreadable one.
    ok = true;
    return text;
}

bool writeTextFile(const WideString& path, const WideString& text) {
    return writeFileBytes(path, encodeText(text));
}

}  // namespace instconf
