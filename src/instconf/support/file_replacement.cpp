#include "instconf/support/file_replacement.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "instconf/support/input_file.h"

namespace instconf {
namespace {

// Fills buffer with the first size bytes that read (offset, buffer, count) gives; false on
// an error or an end before them.
template <typename Read>
bool readWhole(Read read, char* buffer, std::uint64_t size) {
    for (std::uint64_t offset = 0; offset < size;) {
        const std::ptrdiff_t count = read(buffer + offset, size - offset, offset);
        if (count <= 0) return false;
        offset += static_cast<std::uint64_t>(count);
    }
    return true;
}

// Every signal that can wait is held on the calling thread while it lives, and the thread's
// mask is put back as it was however the scope ends.
class SignalsHeld {
public:
    explicit SignalsHeld(TargetFile& target) : target_(target) { target_.holdSignals(); }
    ~SignalsHeld() { target_.releaseSignals(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    TargetFile& target_;
};

}  // namespace

// Every rule of the choice between a rename and an overwrite in place: a rename only where
// the new file would be indistinguishable from the old one, and the folder lets it happen;
// in place where the caller writes into the file itself, as an overwrite of its own output
// would; a script that is the caller's own stream would be read while it is written.
RewritePlan planRewrite(const TargetFacts& facts, TargetOpen opening) {
    if (facts.kind == TargetFacts::Kind::stream) return {RewriteMethod::stream, "it is a pipe or a device"};
    if (facts.callersStandardStream && opening == TargetOpen::rewrite) {
        return {RewriteMethod::refused, "it is one of the caller's own standard streams"};
    }
    const bool anyOwner = facts.callerMayGiveAnyOwner;
    const char* obstacle = facts.callersStream                    ? "the caller holds it open"
                           : !facts.identityReadable              ? "its extended attributes or flags cannot be read"
                           : !facts.identityCopyable              ? "its flags or extent size hints cannot be given to a new file"
                           : facts.links > 1                      ? "the file has more than one link"
                           : !anyOwner && !facts.ownerIsCallers   ? "the file belongs to another user"
                           : !anyOwner && !facts.groupIsCallers   ? "the file's group is not one of the caller's"
                           : !facts.folderFound                   ? "its name in its folder cannot be found"
                           : !facts.sameDeviceAsFolder            ? "the file is mounted on its own"
                           : !facts.folderWritable                ? "the folder may not be written"
                           : facts.folderAppendOnly               ? "the folder is append-only"
                           : !facts.renameKeepsRunsOut            ? "under Wine a rename gives the run's lock up first"
                                                                  : nullptr;
    if (obstacle != nullptr) return {RewriteMethod::inPlace, obstacle};
    return {RewriteMethod::byRename, {}};
}

RewritePlan planRewrite(const WideString& path, TargetOpen opening) {
    const TargetFile target(path, TargetOpen::inspect);
    // A pipe takes the content only while a reader holds it open; whether one does cannot be
    // asked without opening it, which a reader waiting at its other end would see.
    if (target.isOpen() && target.facts().namedPipe) {
        return {RewriteMethod::refused, "it is a pipe, written only if a reader holds it open as instconf runs, "
                                        "which cannot be asked without that reader seeing it"};
    }
    if (target.isOpen()) return planRewrite(target.facts(), opening);
    if (target.openError().empty()) return {RewriteMethod::byRename, {}};  // missing: made new
    return {RewriteMethod::refused, target.openError()};
}

namespace {

// Where the writer is with its file. The phases go forward only, but for one turn back: a
// commit that finds the name holding another file, whose content may have changed, makes
// the new content again from it.
enum class Phase {
    refused,    // it may not be written at all: refusal says why
    locked,     // open and locked, its plan made; nothing read or written yet
    read,       // the old content has been read: the new content is made from it
    written,    // new content has come without the old being read (a new output)
    refilling,  // the commit found another file under the name: its content is read anew
    committed,  // the new content is in place
    failed,     // a write or the commit failed: nothing more is done
};

// What the writer found out that decides how the new content goes in.
enum class Finding {
    opened,                // the file is open and locked, and its facts read
    noTemporaryFile,       // none that can carry all of the file could be made beside it
    temporaryWriteFailed,  // a write into the temporary file failed
    nameMoved,             // at the commit: the name names another file now, open and locked
    renameRefused,         // at the commit: the rename did not happen; the file is still held
    fileLost,              // at the commit: no file could be held again
};

// What the writer does about it.
enum class Step {
    byRename,       // the content goes to a temporary file beside it, renamed over it at the commit
    inPlace,        // the content is held, and written over the file at the commit
    stream,         // the content is written into it as it comes
    refuse,         // nothing is written
    holdTemporary,  // what the temporary file has taken is held instead, for an overwrite in place
    copyTemporary,  // what the temporary file holds is written over the file
    fillAgain,      // the content is made again from what the name holds now, held and written in place
    fail,           // nothing more is done: the file is as it was
};

}  // namespace

struct FileReplacement::State {
    State(const WideString& path, TargetOpen opening) : target(path, opening), opening(opening) {}

    TargetFile target;
    TargetOpen opening;
    Phase phase = Phase::locked;
    RewriteMethod method = RewriteMethod::refused;  // byRename while the content is in the temporary file
    std::string refusal;  // why the file may not be written at all
    std::uint64_t readOffset = 0;
    std::uint64_t written = 0;  // into the temporary file
    std::string held;           // the new content, while it waits to be written in place
    std::uint64_t room = 0;     // the most that can be held: what the file and the disk can take

    bool isOpen() const { return phase != Phase::refused && phase != Phase::failed && phase != Phase::committed; }

    // The plan at the open and every fallback from it, for both platforms.
    Step replan(Finding finding) {
        const bool contentRead = phase == Phase::read || phase == Phase::refilling;
        switch (finding) {
            case Finding::opened: {
                if (!target.isOpen()) {
                    const std::string& error = target.openError();
                    refusal = error.empty() ? "it, or its folder, does not exist" : error;
                    return Step::refuse;
                }
                RewritePlan plan = planRewrite(target.facts(), opening);
                switch (plan.method) {
                    case RewriteMethod::byRename: return Step::byRename;
                    case RewriteMethod::inPlace: return Step::inPlace;
                    case RewriteMethod::stream: return Step::stream;
                    case RewriteMethod::refused: refusal = std::move(plan.reason); return Step::refuse;
                }
                return Step::refuse;
            }
            case Finding::noTemporaryFile: return Step::inPlace;
            // A disk too full for a second copy of the file may still hold the new content in
            // the old one's place.
            case Finding::temporaryWriteFailed: return target.diskWasFull() ? Step::holdTemporary : Step::fail;
            // Another run may have changed what the name holds: a content made from the old one
            // is made again from it, and written in place, which leaves no second moment. A
            // content of its own goes into it as it is.
            case Finding::nameMoved:
                if (contentRead) return Step::fillAgain;
                return method == RewriteMethod::byRename ? Step::copyTemporary : Step::inPlace;
            // Where the system would not rename (a file mounted on its own), the content goes
            // in place, through the handle, as an ordinary overwrite would put it.
            case Finding::renameRefused: return Step::copyTemporary;
            case Finding::fileLost: return Step::fail;
        }
        return Step::fail;
    }

    // Goes the way that replan() chose; false where it ends the writing.
    bool take(Step step) {
        switch (step) {
            case Step::byRename:
                method = RewriteMethod::byRename;
                if (target.createTemporary()) return true;
                target.removeTemporary();
                return take(replan(Finding::noTemporaryFile));
            case Step::inPlace:
                method = RewriteMethod::inPlace;
                room = target.facts().size + target.facts().freeSpace;
                return true;
            case Step::stream: method = RewriteMethod::stream; return true;
            case Step::refuse:
                method = RewriteMethod::refused;
                phase = Phase::refused;
                return false;
            case Step::holdTemporary: return holdTemporary();
            case Step::copyTemporary: return true;  // the method stays: the content is where it was
            case Step::fillAgain:
                target.removeTemporary();
                take(Step::inPlace);
                held.clear();
                readOffset = 0;
                written = 0;
                phase = Phase::refilling;
                return true;
            case Step::fail: phase = Phase::failed; return false;
        }
        return false;
    }

    // What the temporary file has taken is taken back, the file goes, and the rest is held
    // for an overwrite in place.
    bool holdTemporary() {
        take(Step::inPlace);
        if (written > room) return false;
        held.resize(static_cast<std::size_t>(written));
        const auto readTemporary = [this](char* buffer, std::uint64_t count, std::uint64_t offset) {
            return target.readTemporaryAt(buffer, static_cast<std::size_t>(count), offset);
        };
        if (!readWhole(readTemporary, held.data(), written)) return false;
        target.removeTemporary();
        return true;
    }

    // New content comes: a fill asked for again goes on as one that has read.
    void contentComes() {
        if (phase == Phase::locked) phase = Phase::written;
        if (phase == Phase::refilling) phase = Phase::read;
    }

    bool hold(std::string_view bytes) {
        if (held.size() + bytes.size() > room) return false;  // could never be written
        held.append(bytes);
        return true;
    }

    // Copies length bytes of the new content at offset into the target: from what is held,
    // or from the temporary file. False as for a failed write where memory runs out for the
    // piece, so that the overwrite puts the old content back.
    bool copyInPlace(std::uint64_t offset, std::uint64_t length) {
        if (method == RewriteMethod::inPlace) {
            return target.writeAt(std::string_view(held).substr(offset, length), offset);
        }
        std::optional<ReadPiece> allocated;
        try {
            allocated.emplace(static_cast<std::size_t>(std::clamp<std::uint64_t>(length, 1, pieceSize)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const ReadPiece& piece = *allocated;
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

    // The old content, read through the handle where it may be read, for an overwrite that
    // fails once a byte has changed to put back; where memory cannot hold it too, the
    // overwrite goes on without it, as it would without the right to read.
    bool readOldContent(std::string& old) {
        try {
            old.resize(static_cast<std::size_t>(target.facts().size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const auto readTarget = [this](char* buffer, std::uint64_t count, std::uint64_t offset) {
            return target.readAt(buffer, static_cast<std::size_t>(count), offset);
        };
        return readWhole(readTarget, old.data(), old.size());
    }

    // The room first, where the system can reserve it; then the new length: the part beyond
    // the old end with its real bytes, its last byte first, so that a full disk or a
    // file-size limit fails before a byte of the old content changes; or, for shorter
    // content, the byte at the new end written again as it is (the same limits). Where the
    // old content is held to be put back, a shorter file is cut next, which fails before a
    // byte changed where the file cannot be cut (another program maps it); otherwise it is
    // cut last. Then the content from the start and the flush. A failure while every old
    // byte is where it was leaves the file as it was, its times too; a failure after that
    // puts the old content back where it is held.
    bool writeInPlace(std::uint64_t size) {
        const std::uint64_t oldSize = target.facts().size;
        const std::uint64_t overlap = std::min(size, oldSize);
        std::string old;
        const bool oldKept = readOldContent(old);
        const bool cutFirst = size < oldSize && oldKept;
        const SignalsHeld signalsHeld(target);
        const bool reserved = target.reserve(size);
        bool done = reserved;
        if (done && size > oldSize) {
            done = copyInPlace(size - 1, 1) && copyInPlace(oldSize, size - 1 - oldSize);
        } else if (done && size > 0) {
            char last = 0;
            done = target.readAt(&last, 1, size - 1) != 1 || target.writeAt(std::string_view(&last, 1), size - 1);
        }
        if (done && cutFirst) done = target.resize(size);
        bool asItWas = !done;
        if (done) {
            // A write of one byte that fails has changed nothing.
            const bool first = overlap == 0 || copyInPlace(0, 1);
            done = first && (overlap <= 1 || copyInPlace(1, overlap - 1)) && (cutFirst || target.resize(size)) &&
                   target.flush();
            if (!done) {
                asItWas = (!first && !cutFirst) ||
                          (oldKept && target.writeAt(old, 0) && target.resize(oldSize) && target.flush());
            }
        }
        if (asItWas) {
            // Only what may have gone beyond the old end is cut: a cut that changes no length
            // still moves the modification time.
            if (!reserved || size > oldSize) target.resize(oldSize);
            target.restoreTimes();
        }
        if (done) target.keepCreated();  // before a held signal can remove it
        return done;
    }

    // The commit's phase after it: committed, refilling, or failed. A file whose name went,
    // or names another file now, would take a fill that nobody finds: the fill goes into
    // what the name holds.
    Phase commitOnce() {
        switch (method) {
            case RewriteMethod::stream: return target.closeStream() ? Phase::committed : Phase::failed;
            case RewriteMethod::refused: return Phase::failed;
            case RewriteMethod::inPlace:
                if (target.followTheName()) take(replan(Finding::nameMoved));
                break;
            case RewriteMethod::byRename:
                if (target.replaceByTemporary()) {
                    target.keepCreated();
                    return Phase::committed;
                }
                take(replan(!target.isOpen()             ? Finding::fileLost
                            : target.facts().reopened ? Finding::nameMoved
                                                      : Finding::renameRefused));
                break;
        }
        if (phase == Phase::refilling || phase == Phase::failed) return phase;
        const std::uint64_t size = method == RewriteMethod::inPlace ? held.size() : written;
        return writeInPlace(size) ? Phase::committed : Phase::failed;
    }
};

FileReplacement::FileReplacement(const WideString& path, TargetOpen opening)
    : state_(std::make_unique<State>(path, opening)) {
    State& state = *state_;
    state.take(state.replan(Finding::opened));
}

FileReplacement::~FileReplacement() {
    State& state = *state_;
    state.target.removeTemporary();
    if (state.phase != Phase::committed && state.target.isOpen() && state.target.facts().created) {
        state.target.removeCreated();
    }
}

bool FileReplacement::isOpen() const { return state_->isOpen(); }

bool FileReplacement::isRegularFile() const {
    return state_->target.isOpen() && state_->target.facts().kind == TargetFacts::Kind::regular;
}

std::uint64_t FileReplacement::size() const { return isRegularFile() ? state_->target.facts().size : 0; }

std::ptrdiff_t FileReplacement::read(char* buffer, std::size_t size) {
    State& state = *state_;
    if (!isRegularFile()) return -1;
    const std::ptrdiff_t count = state.target.readAt(buffer, size, state.readOffset);
    if (count > 0) state.readOffset += static_cast<std::uint64_t>(count);
    // Answered: a fill that fails from here on is not asked for again.
    if (state.phase == Phase::locked || state.phase == Phase::written || state.phase == Phase::refilling) {
        state.phase = Phase::read;
    }
    return count;
}

bool FileReplacement::write(std::string_view bytes) {
    State& state = *state_;
    if (!state.isOpen()) return false;
    state.contentComes();
    bool done = false;
    switch (state.method) {
        case RewriteMethod::byRename:
            done = state.target.appendToTemporary(bytes);
            if (done) {
                state.written += bytes.size();
            } else {
                done = state.take(state.replan(Finding::temporaryWriteFailed)) && state.hold(bytes);
            }
            break;
        case RewriteMethod::stream: done = state.target.append(bytes); break;
        case RewriteMethod::inPlace: done = state.hold(bytes); break;
        case RewriteMethod::refused: break;
    }
    if (!done) state.phase = Phase::failed;
    return done;
}

bool FileReplacement::write(const std::vector<std::string_view>& slices) {
    State& state = *state_;
    if (!state.isOpen()) return false;
    if (state.method != RewriteMethod::byRename) {
        for (const std::string_view slice : slices) {
            if (!write(slice)) return false;
        }
        return true;
    }
    state.contentComes();
    if (state.target.appendToTemporary(slices)) {
        for (const std::string_view slice : slices) state.written += slice.size();
        return true;
    }
    bool done = state.take(state.replan(Finding::temporaryWriteFailed));
    for (const std::string_view slice : slices) done = done && state.hold(slice);
    if (!done) state.phase = Phase::failed;
    return done;
}

bool FileReplacement::commit() {
    State& state = *state_;
    if (!state.isOpen()) return false;
    state.contentComes();
    state.phase = state.commitOnce();
    return state.phase == Phase::committed;
}

bool FileReplacement::mustFillAgain() const { return state_->phase == Phase::refilling; }

std::string FileReplacement::whyNotWritten() const {
    const State& state = *state_;
    if (state.phase == Phase::committed) return {};
    if (!state.refusal.empty()) return state.refusal;
    if (state.target.diskWasFull()) return "the disk, or the caller's quota, is full";
    return "the system refused a write, or the new content could not be put in place";
}

}  // namespace instconf
