#include "instconf/support/text_file.h"

#include <algorithm>
#include <memory>
#include <string>

#include "instconf/support/characters.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// Files are read and written in pieces of this size, so that a large file is held in
// memory once, as its text, and not a second time as its bytes.
constexpr std::size_t pieceSize = 1 << 20;

}  // namespace

WideString readTextFile(const WideString& path, bool& ok) {
    InputFile file(path);
    if (!file.isOpen()) return {};
    WideString text;
    text.reserve(file.size());  // no character has more code units than bytes
    Utf8Decoder decoder(text);
    const std::unique_ptr<char[]> buffer(new char[pieceSize]);
    for (std::ptrdiff_t count; (count = file.read(buffer.get(), pieceSize)) != 0;) {
        if (count < 0) return {};
        decoder.append(std::string_view(buffer.get(), static_cast<std::size_t>(count)));
    }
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
