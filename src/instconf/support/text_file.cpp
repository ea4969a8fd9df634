#include "instconf/support/text_file.h"

#include <algorithm>
#include <string>

#include "instconf/support/characters.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"
#include "instconf/support/utf8_decoder.h"

namespace instconf {
WideString readTextFile(const WideString& path, bool& ok) {
    InputFile file(path);
    if (!file.isOpen()) return {};
    WideString text;
    text.reserve(file.size());  // no character has more code units than bytes
    Utf8Decoder decoder(text);
    if (!readToTheEnd(file, [&](std::string_view piece) { decoder.append(piece); })) return {};
    decoder.finish();
    ok = true;
    return text;
}

bool writeTextFile(const WideString& path, const WideString& text, WriteFailure* failure) {
    FileReplacement file(path, TargetOpen::rewriteOrCreate);
    const auto fail = [&](bool refused) {
        if (failure != nullptr) *failure = {refused, file.whyNotWritten()};
        return false;
    };
    if (!file.isOpen()) return fail(true);
    const std::u16string_view units(text);
    std::string bytes;
    for (std::size_t start = 0; start < units.size();) {
        // A code unit takes at most three bytes (a pair four), so a quarter of a piece in
        // units is always less than a piece in bytes.
        std::size_t end = std::min(start + pieceSize / 4, units.size());
        if (end < units.size() && isHighSurrogate(units[end - 1])) ++end;  // keeps a pair whole
        encodeText(units.substr(start, end - start), bytes);
        if (!file.write(bytes)) return fail(false);
        start = end;
    }
    return file.commit() || fail(false);
}

}  // namespace instconf
