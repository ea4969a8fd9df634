// Linux: the writer's target, held from its open and lock to its replacement: the opens of
// what its name holds, the temporary file beside it, and the rename.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/file_identity_linux.h"
#include "instconf/support/target_facts_linux.h"
#include "instconf/support/target_file.h"
#include "instconf/support/target_io_linux.h"
#include "instconf/support/target_open_linux.h"
#include "instconf/support/temporary_file_linux.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

struct TargetFile::State {
    int target = -1;
    int folder = -1;     // holds the target, when it could be found
    int temporary = -1;  // the new content, when it replaces the target by rename
    std::string path;           // as the caller named it
    std::string name;           // the target's name in folder
    std::string temporaryName;  // while the temporary file has a name
    std::string openError;
    TargetFacts facts;
    std::optional<FileIdentity> identity;
    off_t temporarySize = 0;
    int lastError = 0;
    sigset_t previousSignals;

    // True when the name that the opened file had when it was opened still names it: in its
    // folder, or, where that was not found, path.
    bool isStillNamed() const {
        if (folder >= 0) return isNamedInItsFolder();
        struct stat named, opened;
        return ::stat(path.c_str(), &named) == 0 && ::fstat(target, &opened) == 0 && sameFile(named, opened);
    }

    // True when its name in the folder that holds it still names the opened file.
    bool isNamedInItsFolder() const {
        struct stat named, opened;
        return folder >= 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               ::fstat(target, &opened) == 0 && sameFile(named, opened);
    }

    // The temporary file's name goes; the file itself stays while its descriptor is open.
    void unnameTemporary() {
        if (temporaryName.empty()) return;
        ::unlinkat(folder, temporaryName.c_str(), 0);
        temporaryName.clear();
        forgetTemporary();
    }

    // A missing file is made as an ordinary overwrite makes it: the kernel's protections of
    // shared folders against planted files and links apply to an open that may create. A
    // look that opens nothing comes first: a pipe's other end never sees it.
    int open(TargetOpen opening) {
        // What a look at the file may not do: change its times, wake a pipe's reader.
        if (opening == TargetOpen::inspect && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return -1;
        const int look = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        struct stat found;
        if (look >= 0 && ::fstat(look, &found) == 0 && !S_ISREG(found.st_mode)) {
            if (opening == TargetOpen::inspect) {
                facts.namedPipe = S_ISFIFO(found.st_mode);
                return look;
            }
            int fd = -1;
            if (opening == TargetOpen::rewrite) {
                errno = S_ISDIR(found.st_mode) ? EISDIR : ESPIPE;  // a script is a regular file
            } else {
                fd = S_ISFIFO(found.st_mode) ? openPipeForWriting(look, path, found) : openForWriting(path, 0);
            }
            const int error = errno;
            ::close(look);
            errno = error;
            return fd;
        }
        if (look >= 0) ::close(look);
        if (opening == TargetOpen::rewrite) return openForWriting(path, 0);
        if (opening == TargetOpen::inspect) return openAsAnOverwrite(path, O_RDONLY);
        const int fd = createExclusively(AT_FDCWD, path.c_str());
        if (fd >= 0 || errno != EEXIST) return fd;
        // A link that leads nowhere yet: the open makes the file it points to.
        struct stat status;
        const bool dangling = ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
        const int through = openForWriting(path, O_CREAT);
        facts.created = dangling && through >= 0;
        if (facts.created) removeOnSignal(through);
        return through;
    }

    // A new file at name in folder (or AT_FDCWD), made where nothing is: nothing planted there
    // is followed. Made with every signal held on this thread, so that none comes between the
    // file and its removal on a signal.
    int createExclusively(int at, const char* named) {
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous);
        const int fd = ::openat(at, named, O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
        const int error = errno;
        facts.created = fd >= 0;
        if (fd >= 0) removeOnSignal(fd);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = error;
        return fd;
    }

    // A new output is removed when a signal ends the run before its content is in it.
    void removeOnSignal(int created) {
        struct stat status;
        if (folder < 0) folder = folderOf(created, path, name);
        if (folder >= 0 && ::fstat(created, &status) == 0) removeCreatedOnSignal(folder, name, status);
    }

    // Every open of the name after the first, once it no longer names the file opened
    // first: what it holds now in the folder that held that file, opened as reopen() opens
    // it, never through a link and only if it is a regular file; a name that holds nothing is
    // made again where the opening may make a file. -1 with openError saying why not (empty
    // for a missing file, as for the first open).
    int openTheNameAgain(TargetOpen opening) {
        const int at = folder >= 0 ? folder : AT_FDCWD;
        const char* named = folder >= 0 ? name.c_str() : path.c_str();
        struct stat found;
        int fd = -1;
        if (opening != TargetOpen::inspect || ::faccessat(at, named, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) {
            fd = openRegularAt(at, named, opening == TargetOpen::inspect ? O_RDONLY : O_RDWR, found);
        }
        if (fd < 0 && errno == ENOENT && opening == TargetOpen::rewriteOrCreate) fd = createExclusively(at, named);
        if (fd >= 0 || errno == ENOENT) return fd;
        openError = errno == ELOOP || errno == ESPIPE
                        ? "its name was turned into a link, or into something but a regular file, after it was opened"
                        : std::strerror(errno);
        return -1;
    }

    // The run before may have put a new file in place while this one waited for the lock;
    // the next one may do so again. Each time another run has landed, and this one opens
    // what the name holds then, until it holds the file that the name names. Only the first
    // open goes through the kernel's lookup of path, as an overwrite's does: every later one
    // looks at the name in the folder that held the first file, so that a link put there
    // meanwhile is never followed. A name that turns back to a file held before, its content
    // unchanged, is being swapped between files, which no run does: that ends the run.
    bool openAndLock(TargetOpen opening) {
        std::vector<struct stat> held;
        const auto heldBefore = [&held](const struct stat& file) {
            return std::any_of(held.begin(), held.end(), [&file](const struct stat& one) {
                return sameFile(one, file) && one.st_mtim.tv_sec == file.st_mtim.tv_sec &&
                       one.st_mtim.tv_nsec == file.st_mtim.tv_nsec;
            });
        };
        target = open(opening);
        if (target < 0) {
            if (errno == ESPIPE) {
                openError = "it is a pipe or a device, not a regular file";
            } else if (errno != ENOENT) {
                openError = std::strerror(errno);
            } else if (opening == TargetOpen::inspect) {
                openError = whyNoFileCanBeMade(path);
            }
            return false;
        }
        for (bool first = true;; first = false) {
            struct stat status;
            if (::fstat(target, &status) != 0) break;
            if (S_ISDIR(status.st_mode)) {
                errno = EISDIR;
                break;
            }
            if (!S_ISREG(status.st_mode)) {
                facts.kind = TargetFacts::Kind::stream;
                if (opening == TargetOpen::inspect) return true;
                return ::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) & ~O_NONBLOCK) == 0;
            }
            // The kernel asks this itself only of an open that may create, and of the first.
            if ((!first || opening != TargetOpen::rewriteOrCreate) && isPlantedInASharedFolder(target, path, status)) {
                errno = EACCES;
                break;
            }
            if (folder < 0) folder = folderOf(target, path, name);
            if (opening != TargetOpen::inspect && !lockForThisRun(target)) break;
            if (isStillNamed() && ::fstat(target, &status) == 0) {
                facts.size = static_cast<std::uint64_t>(status.st_size);
                return true;
            }
            if (heldBefore(status)) {
                closeIfOpen(target);
                openError = "its name is being swapped with another file's";
                return false;
            }
            held.push_back(status);
            closeIfOpen(target);
            if (facts.created) keepCreatedOnSignal();
            facts.created = false;
            target = openTheNameAgain(opening);
            if (target < 0) return false;
        }
        openError = std::strerror(errno);
        const int error = errno;
        if (facts.created && isNamedInItsFolder()) ::unlinkat(folder, name.c_str(), 0);
        if (facts.created) keepCreatedOnSignal();
        facts.created = false;
        closeIfOpen(target);
        errno = error;
        return false;
    }

    void inspect() {
        identity = identityOf(target);
        if (folder < 0) folder = folderOf(target, path, name);
        const bool named = identity && isNamedInItsFolder();
        inspectTarget(target, folder, named, identity, facts);
    }

    // Keeps the system's error of the step that just failed, for diskWasFull(), and gives
    // the false that the step returns.
    bool failWithLastError() {
        lastError = errno;
        return false;
    }

    // The name in its folder no longer names the file that this run holds: a Windows run
    // under Wine, which cannot see this one's lock while it renames, put its result into
    // place, or a program saved a newer version. What the name holds now is opened as the
    // first open would have reached it, never through a link and only if it is a regular
    // file, and locked as at the start, for the content to be made again from it; until
    // then the run keeps the file it holds, and keeps it for good when the name holds
    // anything else. The temporary file loses its name but keeps its content, which an
    // output without an old content still needs.
    bool reopen() {
        if (folder < 0) return false;
        for (;;) {
            struct stat status, opened;
            const int fd = openRegularAt(folder, name.c_str(), O_RDWR, status);
            if (fd < 0) return false;
            // Where it names the held file again, that file is kept.
            if (::fstat(target, &opened) != 0 || sameFile(status, opened) || isPlantedInASharedFolder(fd, path, status) ||
                !lockForThisRun(fd)) {
                ::close(fd);
                return false;
            }
            struct stat named;
            if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, status)) {
                ::close(fd);
                continue;  // another run landed meanwhile
            }
            unnameTemporary();
            if (facts.created) keepCreatedOnSignal();  // what it made is no longer under the name
            closeIfOpen(target);
            target = fd;
            facts = TargetFacts();
            facts.size = static_cast<std::uint64_t>(status.st_size);
            identity.reset();
            inspect();
            facts.reopened = true;
            return true;
        }
    }
};

TargetFile::TargetFile(const WideString& path, TargetOpen opening) : state_(std::make_unique<State>()) {
    state_->path = encodeText(path);
    if (state_->openAndLock(opening) && state_->facts.kind == TargetFacts::Kind::regular) state_->inspect();
}

TargetFile::~TargetFile() {
    removeTemporary();
    keepCreated();  // before its folder closes
    closeIfOpen(state_->folder);
    closeIfOpen(state_->target);  // and with it the lock
}

bool TargetFile::isOpen() const { return state_->target >= 0; }

const std::string& TargetFile::openError() const { return state_->openError; }

const TargetFacts& TargetFile::facts() const { return state_->facts; }

std::ptrdiff_t TargetFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
    return readAtMost(state_->target, buffer, size, offset);
}

bool TargetFile::writeAt(std::string_view bytes, std::uint64_t offset) {
    return writeAllAt(state_->target, bytes, static_cast<off_t>(offset)) || state_->failWithLastError();
}

bool TargetFile::append(std::string_view bytes) {
    return writeAll(state_->target, bytes) || state_->failWithLastError();
}

bool TargetFile::resize(std::uint64_t size) {
    return retried([&] { return ::ftruncate(state_->target, static_cast<off_t>(size)); }) == 0;
}

bool TargetFile::reserve(std::uint64_t size) {
    State& state = *state_;
    return reserveOverwrite(state.target, static_cast<off_t>(state.facts.size), static_cast<off_t>(size)) ||
           state.failWithLastError();
}

bool TargetFile::flush() { return retried([this] { return ::fsync(state_->target); }) == 0; }

// As they were at the inspection; a caller who does not own the file cannot set them.
void TargetFile::restoreTimes() {
    State& state = *state_;
    if (!state.identity) return;
    const timespec times[] = {state.identity->status.st_atim, state.identity->status.st_mtim};
    retried([&] { return ::futimens(state.target, times); });
}

bool TargetFile::closeStream() { return ::close(std::exchange(state_->target, -1)) == 0; }

bool TargetFile::createTemporary() {
    State& state = *state_;
    if (state.folder < 0 || !state.identity) return false;
    state.temporary = instconf::createTemporary(state.folder, 0600, state.temporaryName);
    return state.temporary >= 0 && giveIdentity(state.temporary, *state.identity);
}

bool TargetFile::appendToTemporary(std::string_view bytes) {
    State& state = *state_;
    if (!writeAllAt(state.temporary, bytes, state.temporarySize)) return state.failWithLastError();
    state.temporarySize += static_cast<off_t>(bytes.size());
    return true;
}

bool TargetFile::appendToTemporary(const std::vector<std::string_view>& slices) {
    State& state = *state_;
    if (!writeAllAt(state.temporary, slices, state.temporarySize)) return state.failWithLastError();
    for (const std::string_view slice : slices) state.temporarySize += static_cast<off_t>(slice.size());
    return true;
}

std::ptrdiff_t TargetFile::readTemporaryAt(char* buffer, std::size_t size, std::uint64_t offset) {
    return readAtMost(state_->temporary, buffer, size, offset);
}

bool TargetFile::diskWasFull() const { return state_->lastError == ENOSPC || state_->lastError == EDQUOT; }

bool TargetFile::replaceByTemporary() {
    State& state = *state_;
    if (state.temporary < 0 || retried([&] { return ::fsync(state.temporary); }) != 0) return false;
    if (state.temporaryName.empty() && !nameTemporary(state.temporary, state.folder, state.temporaryName)) {
        return false;
    }
    // The name is checked in the folder that holds the locked file, just before the rename:
    // a name that was turned into another file meanwhile is not replaced.
    if (!state.isNamedInItsFolder()) {
        state.reopen();
        return false;
    }
    if (::renameat(state.folder, state.temporaryName.c_str(), state.folder, state.name.c_str()) != 0) return false;
    state.temporaryName.clear();
    forgetTemporary();
    // The rename itself reaches the disk with the folder. A file system that cannot flush
    // a folder has nothing more to do.
    retried([&] { return ::fsync(state.folder); });
    return true;
}

bool TargetFile::followTheName() {
    State& state = *state_;
    if (state.folder < 0 || state.isNamedInItsFolder()) return false;
    return state.reopen();
}

void TargetFile::removeTemporary() {
    closeIfOpen(state_->temporary);
    state_->unnameTemporary();
}

void TargetFile::removeCreated() {
    State& state = *state_;
    if (state.isNamedInItsFolder()) ::unlinkat(state.folder, state.name.c_str(), 0);
    keepCreated();
}

void TargetFile::keepCreated() {
    if (state_->facts.created) keepCreatedOnSignal();
}

// The calling thread's signals alone: a host program's other threads go on receiving theirs.
void TargetFile::holdSignals() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &state_->previousSignals);
}

void TargetFile::releaseSignals() { ::pthread_sigmask(SIG_SETMASK, &state_->previousSignals, nullptr); }

}  // namespace instconf
