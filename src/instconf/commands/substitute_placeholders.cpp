#include "instconf/commands/substitute_placeholders.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "instconf/commands/byte_sink.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/commands/script_encoding.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"

namespace instconf {
namespace {

// The script is read, replaced and written in pieces of at most this size: a few of them are
// all the memory a run needs, and fewer system calls for larger ones stop paying here.
constexpr std::size_t pieceSize = 1 << 20;

// Thrown by the writer once the file takes no more: the stream stops at once, where values
// that bring in placeholders again could go on making output for a very long time.
struct OutputRefused {};

// Gathers the new content into pieces for the replacement file.
class ScriptWriter final : public ByteSink {
public:
    ScriptWriter(FileReplacement& file, std::size_t capacity) : file_(file), capacity_(capacity) {
        buffer_.reserve(capacity);
    }

    void write(std::string_view bytes) override {
        if (buffer_.size() + bytes.size() > capacity_) flush();
        if (bytes.size() >= capacity_) {
            pass(bytes);
        } else {
            buffer_.append(bytes);
        }
    }

    bool commit() {
        flush();
        return file_.commit();
    }

private:
    void flush() {
        if (buffer_.empty()) return;
        pass(buffer_);
        buffer_.clear();
    }

    void pass(std::string_view bytes) {
        if (!file_.write(bytes)) throw OutputRefused();
    }

    FileReplacement& file_;
    const std::size_t capacity_;
    std::string buffer_;
};

// Reads the script through the replacement, from its start, and writes it filled.
bool fill(FileReplacement& file, const InstallerConfig& config) {
    const std::size_t capacity =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(file.size(), std::uint64_t{1}, pieceSize));
    const std::unique_ptr<char[]> piece(new char[capacity]);  // not zero-filled: every byte is read first
    std::ptrdiff_t count = file.read(piece.get(), capacity);
    if (count < 0) return false;
    const ScriptEncoding encoding = scriptEncoding(std::string_view(piece.get(), static_cast<std::size_t>(count)));
    const std::vector<Replacement> replacements = productReplacements(config, encoding);
    ScriptWriter writer(file, capacity);
    PlaceholderStream stream(replacements, writer, capacity, unitSize(encoding));
    try {
        for (; count > 0; count = file.read(piece.get(), capacity)) {
            stream.write(std::string_view(piece.get(), static_cast<std::size_t>(count)));
        }
        if (count < 0) return false;  // read part-way: the old file stays
        stream.finish();
        return writer.commit();
    } catch (const OutputRefused&) {
        return false;  // the old file stays
    }
}

}  // namespace

bool substitutePlaceholders(const std::vector<WideString>& arguments) {
    if (arguments.size() != 3) return false;
    const WideString& configPath = arguments.at(1);
    const WideString& textPath = arguments.at(2);

    if (!isFileReadable(configPath) || !isFileReadable(textPath)) return false;
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return false;

    // The script is read through the handle that writes it, under the lock that keeps a
    // second run out until this one is done.
    FileReplacement file(textPath, TargetOpen::rewrite);
    // A pipe or a device can be read only once, or never ends: it cannot be rewritten.
    if (!file.isOpen() || !file.isRegularFile()) return false;
    // Another run may have changed the script while a rename of this one did not happen:
    // it is filled again from what it holds then.
    for (;;) {
        if (fill(file, config)) return true;
        if (!file.mustFillAgain()) return false;
    }
}

}  // namespace instconf
