#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/wide_string.h"

// The primitives that FileReplacement is built from, one implementation per platform
// (target_file_linux.cpp, target_file_win32.cpp). The target is opened once, through the
// system's own path lookup, so that its protections apply as they do to an ordinary
// overwrite; every later step goes through that handle.
namespace instconf {

// How the target is opened: to be rewritten, where a missing file is an error or is made as
// an ordinary overwrite makes it; or only to be inspected, for reading, without the lock.
enum class TargetOpen { rewrite, rewriteOrCreate, inspect };

// What one inspection of the opened target reports.
struct TargetFacts {
    enum class Kind { regular, stream };
    Kind kind = Kind::regular;
    bool created = false;        // the open made it: it did not exist before
    std::uint64_t size = 0;      // of a regular file, when it was opened
    std::uint64_t freeSpace = 0; // what the disk can still take for the caller
    // Why a new file could not take the target's place unnoticed; empty when it could.
    std::string renameObstacle;
};

class TargetFile {
public:
    // Opens path for writing, and for reading where that is allowed, and waits for the
    // exclusive lock that one run of the writer holds on a file; then makes sure that
    // path still names the locked file (a run before may have replaced it), or opens it
    // again. With TargetOpen::rewriteOrCreate a missing file is made by the same open, as an
    // ordinary overwrite makes it; with TargetOpen::inspect it is opened without the lock,
    // for reading alone where the system can tell otherwise whether the caller may write it
    // (Linux), and one that the caller may not write is an error. A directory is never
    // opened.
    TargetFile(const WideString& path, TargetOpen opening);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool isOpen() const;
    // Why the open failed, in a few words; empty when it did not.
    const std::string& openError() const;
    const TargetFacts& facts() const;

    // The target, through its handle. A read past the end gives 0; -1 is an error.
    std::ptrdiff_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
    bool writeAt(std::string_view bytes, std::uint64_t offset);
    bool append(std::string_view bytes);  // a stream: written as it comes
    bool resize(std::uint64_t size);
    // Takes the disk's room for size bytes of content where the system can tell, before a
    // byte changes: the holes of a sparse file, and on a copy-on-write file system room for
    // everything that an overwrite writes anew. False when the room is not there.
    bool reserve(std::uint64_t size);
    bool flush();
    // Closes the handle of a stream and reports how that went.
    bool closeStream();

    // A new file beside the target that carries everything of it but its content (owner,
    // mode, attributes, flags). False when none can be made or it cannot carry them all.
    bool createTemporary();
    bool appendToTemporary(std::string_view bytes);
    // The slices one after another, in as few writes as the system allows.
    bool appendToTemporary(const std::vector<std::string_view>& slices);
    std::ptrdiff_t readTemporaryAt(char* buffer, std::size_t size, std::uint64_t offset);
    // True when the latest failed write found the disk or the caller's quota full.
    bool diskWasFull() const;
    // Flushes the temporary file and puts it in the target's place, if the target's name
    // still names the file that was opened. False leaves the temporary file as it was.
    bool replaceByTemporary();
    void removeTemporary();
    // Removes a file that this open created, while its name still names it.
    void removeCreated();

    // Between the two, every signal that can be held waits (POSIX), so that an overwrite
    // in place is never left half-done by one. Windows has no such signals.
    void holdSignals();
    void releaseSignals();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace instconf
