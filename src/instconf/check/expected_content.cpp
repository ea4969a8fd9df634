#include "instconf/check/expected_content.h"

#include "instconf/support/input_file.h"

namespace instconf {
namespace {

class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace

std::optional<std::string> readWholeFile(const WideString& path) {
    if (!isRegularFileAt(path) || !isFileReadable(path)) return std::nullopt;
    InputFile file(path);
    if (!file.isOpen()) return std::nullopt;
    std::string bytes;
    if (!readToTheEnd(file, [&](std::string_view piece) { bytes += piece; })) return std::nullopt;
    return bytes;
}

std::string filled(std::string_view text, const std::vector<Replacement>& replacements, std::size_t unitSize) {
    StringSink sink;
    PlaceholderStream stream(replacements, sink, 1 << 16, unitSize);
    stream.write(text);
    stream.finish();
    return sink.text;
}

}  // namespace instconf
