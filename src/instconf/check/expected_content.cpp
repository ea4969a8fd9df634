/*
 * Reads whole files into memory, and collects in a string what a PlaceholderStream makes of a
 * text.
 */
#include "instconf/check/expected_content.h"

#include "instconf/support/input_file.h"

namespace instconf {
std::optional<std::string> readWholeFile(const WideString& path) {
    if (!isRegularFileAt(path) || !isFileReadable(path)) return std::nullopt;
    InputFile file(path);
    if (!file.isOpen()) return std::nullopt;
    std::string bytes;
    // A read that fails midway drops the bytes gathered so far.
    if (!readToTheEnd(file, [&](std::string_view piece) { bytes += piece; })) return std::nullopt;
    return bytes;
}

std::string filled(std::string_view text, const std::vector<Replacement>& replacements, std::size_t unitSize) {
    std::string bytes;
    Filler(replacements, unitSize).fill(text, bytes);
    return bytes;
}

Filler::Filler(const std::vector<Replacement>& replacements, std::size_t unitSize)
    : stream_(replacements, sink_, 1 << 16, unitSize) {}

void Filler::fill(std::string_view text, std::string& into) {
    // Set before the first write: sink_ starts with a null target, and stream_ writes through it.
    sink_.into = &into;
    stream_.write(text);
    stream_.finish();
}

}  // namespace instconf
