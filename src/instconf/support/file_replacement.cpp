#include "instconf/support/file_replacement.h"

#include <algorithm>
#include <utility>

namespace instconf {
namespace {

// An in-place overwrite copies from the temporary file of a failed rename in pieces of
// this size.
constexpr std::size_t pieceSize = 1 << 20;

}  // namespace

RewritePlan planRewrite(const TargetFacts& facts) {
    if (facts.kind == TargetFacts::Kind::stream) return {RewriteMethod::stream, "it is a pipe or a device"};
    if (!facts.renameObstacle.empty()) return {RewriteMethod::inPlace, facts.renameObstacle};
    return {RewriteMethod::byRename, {}};
}

RewritePlan planRewrite(const WideString& path) {
    const TargetFile target(path, TargetOpen::inspect);
    if (target.isOpen()) return planRewrite(target.facts());
    if (target.openError().empty()) return {RewriteMethod::byRename, {}};  // missing: made new
    return {RewriteMethod::refused, target.openError()};
}

struct FileReplacement::State {
    explicit State(const WideString& path, TargetOpen opening) : target(path, opening) {}

    TargetFile target;
    RewriteMethod method = RewriteMethod::refused;
    std::uint64_t readOffset = 0;
    std::uint64_t written = 0;  // into the temporary file
    std::string held;           // the new content, while it waits to be written in place
    std::uint64_t room = 0;     // the most that can be held: what the file and the disk can take
    bool failed = false;
    bool committed = false;

    void writeInPlaceFromNowOn() {
        method = RewriteMethod::inPlace;
        room = target.facts().size + target.facts().freeSpace;
    }

    bool hold(std::string_view bytes) {
        if (held.size() + bytes.size() > room) return false;  // could never be written
        held.append(bytes);
        return true;
    }

    // A disk too full for a second copy of the file may still hold the new content in the
    // old one's place: what the temporary file holds is taken back, the file goes, and the
    // rest is held for an overwrite in place.
    bool fallBackInPlace() {
        if (!target.diskWasFull()) return false;
        writeInPlaceFromNowOn();
        if (written > room) return false;
        held.resize(static_cast<std::size_t>(written));
        for (std::uint64_t offset = 0; offset < written;) {
            const std::ptrdiff_t count = target.readTemporaryAt(held.data() + offset, written - offset, offset);
            if (count <= 0) return false;
            offset += static_cast<std::uint64_t>(count);
        }
        target.removeTemporary();
        return true;
    }

    // Copies length bytes of the new content at offset into the target: from what is held,
    // or from the temporary file.
    bool copyInPlace(std::uint64_t offset, std::uint64_t length) {
        if (method == RewriteMethod::inPlace) {
            return target.writeAt(std::string_view(held).substr(offset, length), offset);
        }
        std::string piece(std::min<std::uint64_t>(pieceSize, std::max<std::uint64_t>(length, 1)), '\0');
        for (const std::uint64_t end = offset + length; offset < end;) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - offset));
            const std::ptrdiff_t count = target.readTemporaryAt(piece.data(), wanted, offset);
            if (count <= 0 || !target.writeAt(std::string_view(piece.data(), static_cast<std::size_t>(count)), offset)) {
                return false;
            }
            offset += static_cast<std::uint64_t>(count);
        }
        return true;
    }

    // The room first, where the system can reserve it; then the new end: the part beyond the
    // old end with its real bytes, so that a full disk or a file-size limit fails before a
    // byte of the old content changes, and the file is cut back to its old size; or, for
    // shorter content, the byte at the new end written again as it is. Then the rest from
    // the start, the cut and the flush.
    bool writeInPlace(std::uint64_t size) {
        const std::uint64_t oldSize = target.facts().size;
        target.holdSignals();
        bool done = target.reserve(size);
        if (!done) {
            target.resize(oldSize);  // gives back what was taken beyond the end
        } else if (size > oldSize) {
            if (!copyInPlace(oldSize, size - oldSize)) {
                target.resize(oldSize);
                done = false;
            }
        } else if (size > 0) {
            char last = 0;
            done = target.readAt(&last, 1, size - 1) != 1 || target.writeAt(std::string_view(&last, 1), size - 1);
        }
        done = done && copyInPlace(0, std::min(size, oldSize)) && target.resize(size) && target.flush();
        target.releaseSignals();
        return done;
    }
};

FileReplacement::FileReplacement(const WideString& path, TargetOpen opening)
    : state_(std::make_unique<State>(path, opening)) {
    State& state = *state_;
    if (!state.target.isOpen()) return;
    state.method = planRewrite(state.target.facts()).method;
    if (state.method == RewriteMethod::byRename && !state.target.createTemporary()) {
        state.target.removeTemporary();
        state.method = RewriteMethod::inPlace;
    }
    if (state.method == RewriteMethod::inPlace) state.writeInPlaceFromNowOn();
}

FileReplacement::~FileReplacement() {
    State& state = *state_;
    state.target.removeTemporary();
    if (!state.committed && state.target.isOpen() && state.target.facts().created) state.target.removeCreated();
}

bool FileReplacement::isOpen() const { return state_->method != RewriteMethod::refused && !state_->failed; }

bool FileReplacement::isRegularFile() const {
    return state_->target.isOpen() && state_->target.facts().kind == TargetFacts::Kind::regular;
}

std::uint64_t FileReplacement::size() const { return isRegularFile() ? state_->target.facts().size : 0; }

std::ptrdiff_t FileReplacement::read(char* buffer, std::size_t size) {
    State& state = *state_;
    if (!isRegularFile()) return -1;
    const std::ptrdiff_t count = state.target.readAt(buffer, size, state.readOffset);
    if (count > 0) state.readOffset += static_cast<std::uint64_t>(count);
    return count;
}

bool FileReplacement::write(std::string_view bytes) {
    State& state = *state_;
    if (!isOpen()) return false;
    switch (state.method) {
        case RewriteMethod::byRename:
            if (state.target.appendToTemporary(bytes)) {
                state.written += bytes.size();
            } else {
                state.failed = !state.fallBackInPlace() || !state.hold(bytes);
            }
            break;
        case RewriteMethod::stream: state.failed = !state.target.append(bytes); break;
        case RewriteMethod::inPlace: state.failed = !state.hold(bytes); break;
        case RewriteMethod::refused: break;
    }
    return !state.failed;
}

bool FileReplacement::write(const std::vector<std::string_view>& slices) {
    State& state = *state_;
    if (!isOpen()) return false;
    if (state.method != RewriteMethod::byRename) {
        for (const std::string_view slice : slices) {
            if (!write(slice)) return false;
        }
        return true;
    }
    if (state.target.appendToTemporary(slices)) {
        for (const std::string_view slice : slices) state.written += slice.size();
        return true;
    }
    state.failed = !state.fallBackInPlace();
    for (const std::string_view slice : slices) state.failed = state.failed || !state.hold(slice);
    return !state.failed;
}

bool FileReplacement::commit() {
    State& state = *state_;
    if (!isOpen()) return false;
    state.failed = true;  // a replacement is committed once
    switch (state.method) {
        case RewriteMethod::stream: state.committed = state.target.closeStream(); break;
        case RewriteMethod::inPlace: state.committed = state.writeInPlace(state.held.size()); break;
        case RewriteMethod::refused: break;
        case RewriteMethod::byRename:
            // Where the name no longer names the opened file, or the system would not rename
            // (a file mounted on its own), the content goes in place, through the handle, as
            // an ordinary overwrite would put it.
            state.committed = state.target.replaceByTemporary() || state.writeInPlace(state.written);
            break;
    }
    return state.committed;
}

}  // namespace instconf
