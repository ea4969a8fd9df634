#include "instconf/commands/substitute_placeholders.h"

#include <algorithm>
#include <vector>

#include "instconf/commands/not_done.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// Thrown by the writer once the file takes no more: the stream stops at once, where values
// that bring in placeholders again could go on making output for a very long time.
struct OutputRefused {};

// Gathers the new content for the replacement file as slices: views of the stretches of the
// script's piece that pass unchanged, and copies of everything else, written together once
// the piece is done (or the slices are many), so that the bulk of the script goes from the
// piece that was read straight to the file.
class ScriptWriter final : public ByteSink {
public:
    ScriptWriter(FileReplacement& file, std::size_t capacity) : file_(file), capacity_(capacity) {
        copies_.reserve(capacity);  // never grows, so that the views of it stay valid
    }

    void write(std::string_view bytes) override {
        if (bytes.empty()) return;
        if (copies_.size() + bytes.size() > capacity_ || slices_.size() == mostSlices) writePending();
        if (bytes.size() >= capacity_) {
            pass(bytes);
            return;
        }
        const std::size_t at = copies_.size();
        copies_.append(bytes);
        add(std::string_view(copies_).substr(at));
    }

    // A short stretch costs less copied than as a slice of its own.
    void writeStable(std::string_view bytes) override {
        if (bytes.size() < shortestSlice) {
            write(bytes);
            return;
        }
        if (slices_.size() == mostSlices) writePending();
        add(bytes);
    }

    // Writes what is gathered: the piece that the views show is about to change.
    void writePending() {
        if (slices_.empty()) return;
        const bool written = file_.write(slices_);
        slices_.clear();
        copies_.clear();
        if (!written) throw OutputRefused();
    }

    bool commit() {
        writePending();
        return file_.commit();
    }

private:
    static constexpr std::size_t shortestSlice = 256;
    static constexpr std::size_t mostSlices = 1024;  // Linux's limit of a vectored write

    // A slice that goes on where the last one ends joins it. There is room for one more.
    void add(std::string_view bytes) {
        if (!slices_.empty() && slices_.back().data() + slices_.back().size() == bytes.data()) {
            slices_.back() = std::string_view(slices_.back().data(), slices_.back().size() + bytes.size());
        } else {
            slices_.push_back(bytes);
        }
    }

    void pass(std::string_view bytes) {
        writePending();
        if (!file_.write(bytes)) throw OutputRefused();
    }

    FileReplacement& file_;
    const std::size_t capacity_;
    std::vector<std::string_view> slices_;
    std::string copies_;
};

// Reads the script through the replacement, from its start, and writes it filled.
CommandResult fill(FileReplacement& file, const InstallerConfig& config) {
    using Fault = CommandResult::Fault;
    const std::size_t capacity =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(file.size(), std::uint64_t{1}, pieceSize));
    const ReadPiece piece(capacity);
    std::ptrdiff_t count = file.read(piece.data(), capacity);
    if (count < 0) return notDone(Fault::script, "the script could not be read");
    const TextEncoding encoding =
        byteOrderMarkEncoding(std::string_view(piece.data(), static_cast<std::size_t>(count)));
    const std::vector<Replacement> replacements = productReplacements(config, encoding);
    ScriptWriter writer(file, capacity);
    PlaceholderStream stream(replacements, writer, capacity, codeUnitSize(encoding));
    try {
        for (; count > 0; count = file.read(piece.data(), capacity)) {
            stream.write(std::string_view(piece.data(), static_cast<std::size_t>(count)));
            writer.writePending();  // before the next read overwrites the piece
        }
        // read part-way: the old file stays
        if (count < 0) return notDone(Fault::script, "the script could not be read to its end");
        stream.finish();
        if (writer.commit()) return {};
    } catch (const OutputRefused&) {
        // the old file stays
    }
    return notDone(Fault::writeFailed, file.whyNotWritten());
}

CommandResult fillScript(const WideString& configPath, const WideString& scriptPath) {
    using Fault = CommandResult::Fault;
    if (auto refused = notASystemPath({{configPath, "the document's path"}, {scriptPath, "the script's path"}})) {
        return *refused;
    }
    std::string why;
    if (!isFileReadable(configPath, &why)) return notDone(Fault::document, "the document cannot be read: " + why);
    if (!isFileReadable(scriptPath, &why)) return notDone(Fault::script, "the script cannot be read: " + why);
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return notLoaded(config.loadReport());

    // The script is read through the handle that writes it, under the lock that keeps a
    // second run out until this one is done.
    FileReplacement file(scriptPath, TargetOpen::rewrite);
    // A pipe or a device can be read only once, or never ends: it cannot be rewritten.
    if (!file.isOpen()) return notDone(Fault::refused, file.whyNotWritten());
    if (!file.isRegularFile()) return notDone(Fault::refused, "it is a pipe or a device, not a regular file");
    // Another run may have changed the script while a rename of this one did not happen:
    // it is filled again from what it holds then.
    for (;;) {
        CommandResult result = fill(file, config);
        if (result.done() || !file.mustFillAgain()) return result;
    }
}

}  // namespace

CommandResult substitutePlaceholders(const WideString& configPath, const WideString& scriptPath) {
    return withoutExceptions([&] { return fillScript(configPath, scriptPath); });
}

CommandResult substitutePlaceholders(const std::string& configPath, const std::string& scriptPath) {
    return withoutExceptions([&] {
        if (!isSystemPath(configPath) || !isSystemPath(scriptPath)) {
            return notDone(CommandResult::Fault::arguments, "a path is not valid UTF-8");
        }
        return fillScript(decodeText(configPath), decodeText(scriptPath));
    });
}

CommandResult substitutePlaceholders(const std::vector<WideString>& arguments) {
    if (arguments.size() == 3) return substitutePlaceholders(arguments[1], arguments[2]);
    return withoutExceptions(
        [] { return notDone(CommandResult::Fault::arguments, "-nsconfig takes a document and a script"); });
}

}  // namespace instconf
