#include "instconf/commands/substitute_placeholders.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "instconf/commands/byte_sink.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_system.h"
#include "instconf/support/text_file.h"

namespace instconf {
namespace {

// The script is read, replaced and written in pieces of at most this size: a few of them are
// all the memory a run needs, and fewer system calls for larger ones stop paying here.
constexpr std::size_t pieceSize = 1 << 20;

// Gathers the new content into pieces for the replacement file; after a failed write it
// drops the rest, and commit() fails.
class ScriptWriter final : public ByteSink {
public:
    ScriptWriter(FileReplacement& file, std::size_t capacity) : file_(file), capacity_(capacity) {
        buffer_.reserve(capacity);
    }

    void write(std::string_view bytes) override {
        if (buffer_.size() + bytes.size() > capacity_) flush();
        if (bytes.size() >= capacity_) {
            failed_ = failed_ || !file_.write(bytes);
        } else {
            buffer_.append(bytes);
        }
    }

    bool commit() {
        flush();
        return !failed_ && file_.commit();
    }

private:
    void flush() {
        if (buffer_.empty()) return;
        failed_ = failed_ || !file_.write(buffer_);
        buffer_.clear();
    }

    FileReplacement& file_;
    const std::size_t capacity_;
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace

bool substitutePlaceholders(const std::vector<WideString>& arguments) {
    if (arguments.size() != 3) return false;
    const WideString& configPath = arguments.at(1);
    const WideString& textPath = arguments.at(2);

    if (!isFileReadable(configPath) || !isFileReadable(textPath)) return false;
    // Closed before the new content takes its place: Windows does not replace a file that is open.
    std::optional<InputFile> script(std::in_place, textPath);
    // A pipe or a device can be read only once, or never ends: it cannot be rewritten.
    if (!script->isRegularFile()) return false;
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return false;
    const std::vector<Replacement> replacements = productReplacements(config);

    const std::size_t capacity = std::clamp(script->size(), std::size_t{1}, pieceSize);
    const std::unique_ptr<char[]> piece(new char[capacity]);  // not zero-filled: every byte is read first
    // The first piece is read before the replacement file is made, so that a script that
    // cannot be read leaves nothing behind.
    std::ptrdiff_t count = script->read(piece.get(), capacity);
    if (count < 0) return false;

    FileReplacement file(textPath);
    if (!file.isOpen()) return false;
    ScriptWriter writer(file, capacity);
    PlaceholderStream stream(replacements, writer, capacity);
    for (; count > 0; count = script->read(piece.get(), capacity)) {
        stream.write(std::string_view(piece.get(), static_cast<std::size_t>(count)));
    }
    if (count < 0) return false;  // read part-way: the old file stays
    script.reset();
    stream.finish();
    return writer.commit();
}

}  // namespace instconf
