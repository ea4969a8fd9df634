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

// What one inspection of the opened target reports: facts only, read off the system.
// planRewrite() turns them into the way the file is written, by the same rules on every
// platform.
struct TargetFacts {
    enum class Kind { regular, stream };
    Kind kind = Kind::regular;
    bool created = false;        // the open made it: it did not exist before
    std::uint64_t size = 0;      // of a regular file, when it was opened
    std::uint64_t freeSpace = 0; // what the disk can still take for the caller

    // Of a regular file, what a new file beside it would have to match:
    std::uint64_t links = 1;
    bool identityReadable = true;     // its owner, access and attributes could all be read
    bool ownerIsCallers = true;       // a new file would belong to its owner
    bool groupIsCallers = true;       // a new file could be given its group
    bool callerMayGiveAnyOwner = false;  // the caller may give a file any owner and group (root)
    bool folderFound = true;          // the folder that holds it, with the file under its name there
    bool sameDeviceAsFolder = true;   // false for a file mounted on its own
    bool folderWritable = true;       // the caller may add and remove names in that folder
    bool folderAppendOnly = false;    // names may be added there, never replaced
    bool identityCopyable = true;     // a new file can be given all of it (flags, extent size hints)
    bool renameKeepsRunsOut = true;   // the run's lock holds other runs out until a new file is in place
    bool callersStream = false;       // a descriptor that the caller handed down holds it
    bool callersStandardStream = false;  // of those, its standard input, output or error
    bool namedPipe = false;           // of an inspection: a pipe, found by its name

    // The file was opened and locked again before a replacement: its name was turned into
    // another file meanwhile. A run that took the lock meanwhile may have changed it.
    bool reopened = false;
};

class TargetFile {
public:
    // Opens path for writing, and for reading where that is allowed, and waits for the
    // exclusive lock that one run of the writer holds on a file; then makes sure that
    // path still names the locked file (a run before may have replaced it), or opens it
    // again. With TargetOpen::rewriteOrCreate a missing file is made by the same open, as an
    // ordinary overwrite makes it; with TargetOpen::inspect it is opened without the lock,
    // for reading alone where the system can tell otherwise whether the caller may write it
    // (Linux), and one that the caller may not write is an error, as is a missing one whose
    // folder does not exist or may not be written. A directory is never opened, nor a pipe
    // as a script (TargetOpen::rewrite); a pipe as an output is opened only if it has a
    // reader, so that no program at its other end sees the open. Only this writer's lock is
    // waited for: another program's lock over the file lets the run go on as an ordinary
    // overwrite goes on.
    TargetFile(const WideString& path, TargetOpen opening);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool isOpen() const;
    // Why the open failed, in a few words; empty when it did not, and for a missing file
    // (where the inspection does not say why no file could be made there).
    const std::string& openError() const;
    const TargetFacts& facts() const;

    // The target, through its handle. A read past the end gives 0; -1 is an error.
    std::ptrdiff_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
    bool writeAt(std::string_view bytes, std::uint64_t offset);
    bool append(std::string_view bytes);  // a stream: written as it comes
    bool resize(std::uint64_t size);
    // Takes the disk's room for size bytes of content in place of the old ones where the
    // system can tell, before a byte changes: the part beyond the old end, the holes of a
    // sparse file, and on a copy-on-write file system room for everything that an
    // overwrite writes anew. False when the room is not there.
    bool reserve(std::uint64_t size);
    bool flush();
    // The content is as it was when the file was opened: so are its times, where the caller
    // may set them, so that a build that goes by them sees no change.
    void restoreTimes();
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
    // still names the file that was opened. False leaves the temporary file's content, and
    // the target open and locked: where the name names another regular file now, that
    // file (facts().reopened says so, as for followTheName()), else the file held.
    bool replaceByTemporary();
    void removeTemporary();
    // Before an overwrite in place: where the target's name in its folder now names another
    // regular file, that file is opened and locked as the first open would have reached it
    // (never through a link), and true says so (facts().reopened). False keeps the file that
    // is held: the name still names it, cannot be looked at, or names anything else.
    bool followTheName();
    // Removes a file that this open created, while its name still names it.
    void removeCreated();
    // The file that this open created has its content: a signal that ends the run now leaves
    // it (POSIX; until then such a signal removes it).
    void keepCreated();

    // Between the two, every signal that can be held waits (POSIX), so that an overwrite
    // in place is never left half-done by one. Windows has no such signals.
    void holdSignals();
    void releaseSignals();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace instconf
