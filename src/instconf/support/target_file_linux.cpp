// Linux: the folder of an opened file is found through /proc, and its identity includes
// Linux's extended attributes and file flags.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "instconf/support/file_identity_linux.h"
#include "instconf/support/target_file.h"
#include "instconf/support/temporary_file_linux.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

constexpr int openFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// An open that waits as an ordinary overwrite waits for another program's lease on the file
// to end; otherwise it does not wait, so that a pipe without a reader fails at once.
int openAsAnOverwrite(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | openFlags, 0666);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    return ::open(path.c_str(), flags | (openFlags & ~O_NONBLOCK), 0666);
}

// Opened for reading too where that is allowed: -nsconfig reads the script through it.
int openForWriting(const std::string& path, int create) {
    const int fd = openAsAnOverwrite(path, O_RDWR | create);
    if (fd >= 0 || errno != EACCES) return fd;
    return openAsAnOverwrite(path, O_WRONLY | create);
}

// One run of the writer at a time holds a file: an open file description's lock of one
// byte far beyond any content, which leaves alone a caller's own flock of the file, and
// every other program's reads and writes. It waits while another run holds it.
bool lockForThisRun(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = std::numeric_limits<off_t>::max() - 1;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A pipe opened for reading and writing would read what it writes, and a write into it
// would wait for ever once it is full: it is opened again through the handle, for writing
// alone, and one without a reader of its own fails at once.
int reopenForWritingAlone(int fd) {
    int writer = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | openFlags);
    ::close(fd);
    pollfd state{writer, POLLOUT, 0};
    if (writer >= 0 && ::poll(&state, 1, 0) >= 0 && (state.revents & POLLERR) != 0) {
        ::close(writer);
        errno = ENXIO;
        writer = -1;
    }
    return writer;
}

// The folder that holds the opened file, and the file's name in it, as /proc reports them;
// -1 when they cannot be found.
int folderOf(int fd, std::string& name) {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') return -1;
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    name = path.substr(slash + 1);
    return ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

bool writeAllAt(int fd, const std::vector<std::string_view>& slices, off_t offset) {
    std::vector<iovec> vectors;
    vectors.reserve(slices.size());
    for (const std::string_view slice : slices) {
        if (!slice.empty()) vectors.push_back({const_cast<char*>(slice.data()), slice.size()});
    }
    for (std::size_t next = 0; next < vectors.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
        ssize_t written = ::pwritev(fd, vectors.data() + next, count, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        offset += written;
        // A short write leaves the rest, from within a slice.
        for (; next < vectors.size() && static_cast<std::size_t>(written) >= vectors[next].iov_len; ++next) {
            written -= static_cast<ssize_t>(vectors[next].iov_len);
        }
        if (written > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + written;
            vectors[next].iov_len -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

std::ptrdiff_t readAtMost(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) return count;
    }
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

    // True when path still names the opened file.
    bool isStillNamed() const {
        struct stat named, opened;
        return ::stat(path.c_str(), &named) == 0 && ::fstat(target, &opened) == 0 && sameFile(named, opened);
    }

    // A missing file is made as an ordinary overwrite makes it: the kernel's protections of
    // shared folders against planted files and links apply to an open that may create.
    int open(TargetOpen opening) {
        if (opening == TargetOpen::rewrite) return openForWriting(path, 0);
        if (opening == TargetOpen::inspect) {
            // What a look at the file may not do: change its times, wake a pipe's reader.
            if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return -1;
            const int fd = ::open(path.c_str(), O_RDONLY | O_PATH | O_CLOEXEC);
            struct stat status;
            if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return fd;
            ::close(fd);
            return openAsAnOverwrite(path, O_RDONLY);
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
        facts.created = fd >= 0;
        if (fd >= 0 || errno != EEXIST) return fd;
        // A link that leads nowhere yet: the open makes the file it points to.
        struct stat status;
        const bool dangling = ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
        const int through = openForWriting(path, O_CREAT);
        facts.created = dangling && through >= 0;
        return through;
    }

    bool openAndLock(TargetOpen opening) {
        // The run before may have put a new file in place while this one waited for the
        // lock; the next one may do so again, but not for ever.
        for (int attempt = 0; attempt < 100; ++attempt) {
            target = open(opening);
            if (target < 0) {
                if (errno != ENOENT) openError = std::strerror(errno);
                return false;
            }
            struct stat status;
            if (::fstat(target, &status) != 0) break;
            if (S_ISDIR(status.st_mode)) {
                errno = EISDIR;
                break;
            }
            if (!S_ISREG(status.st_mode)) {
                facts.kind = TargetFacts::Kind::stream;
                if (opening == TargetOpen::inspect) return true;
                if (S_ISFIFO(status.st_mode)) target = reopenForWritingAlone(target);
                if (target < 0) break;
                return ::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) & ~O_NONBLOCK) == 0;
            }
            if ((opening == TargetOpen::inspect || lockForThisRun(target)) && isStillNamed() &&
                ::fstat(target, &status) == 0) {
                facts.size = static_cast<std::uint64_t>(status.st_size);
                return true;
            }
            closeIfOpen(target);
            facts.created = false;
        }
        openError = std::strerror(errno);
        closeIfOpen(target);
        return false;
    }

    void inspect() {
        identity = identityOf(target);
        folder = folderOf(target, name);
        struct stat named;
        if (!identity) {
            facts.renameObstacle = "its extended attributes or flags cannot be read";
        } else if (folder < 0 || ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                   !sameFile(named, identity->status)) {
            facts.renameObstacle = "its folder cannot be found";
        } else {
            facts.renameObstacle = renameObstacle(identity->status, folder);
        }
        struct statvfs disk;
        if (::fstatvfs(target, &disk) != 0) return;
        if (disk.f_blocks == 0) {
            // A kernel's file (/proc, /sys) has no disk behind it to fill: what it takes is
            // bounded by what is written, at most the 4 GiB held here.
            facts.freeSpace = std::numeric_limits<std::uint32_t>::max();
        } else {
            // Root may use the blocks that the file system keeps back from others.
            const fsblkcnt_t blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
            facts.freeSpace = static_cast<std::uint64_t>(blocks) * disk.f_frsize;
        }
    }

    // Keeps the system's error of the step that just failed, for diskWasFull(), and gives
    // the false that the step returns.
    bool failWithLastError() {
        lastError = errno;
        return false;
    }
};

TargetFile::TargetFile(const WideString& path, TargetOpen opening) : state_(std::make_unique<State>()) {
    state_->path = encodeText(path);
    if (state_->openAndLock(opening) && state_->facts.kind == TargetFacts::Kind::regular) state_->inspect();
}

TargetFile::~TargetFile() {
    removeTemporary();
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(state_->target, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return state_->failWithLastError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool TargetFile::resize(std::uint64_t size) { return ::ftruncate(state_->target, static_cast<off_t>(size)) == 0; }

bool TargetFile::reserve(std::uint64_t size) {
    const int fd = state_->target;
    if (size == 0) return true;
    // Allocating keeps the size and the bytes; a file system that cannot says so, and then
    // the part beyond the old end, written first, decides.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        return state_->failWithLastError();
    }
    constexpr long btrfsMagic = 0x9123683E;
    struct statfs disk;
    if (::fstatfs(fd, &disk) == 0 && disk.f_type == btrfsMagic &&
        static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_bsize) < size) {
        errno = ENOSPC;
        return state_->failWithLastError();
    }
    return true;
}

bool TargetFile::flush() { return ::fsync(state_->target) == 0; }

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
    if (state.temporary < 0 || ::fsync(state.temporary) != 0) return false;
    if (state.temporaryName.empty() && !nameTemporary(state.temporary, state.folder, state.temporaryName)) {
        return false;
    }
    // The name is checked in the folder that holds the locked file, just before the rename:
    // a name that was turned into another file meanwhile is not replaced.
    struct stat named, opened;
    if (::fstatat(state.folder, state.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(state.target, &opened) != 0 || !sameFile(named, opened)) {
        return false;
    }
    if (::renameat(state.folder, state.temporaryName.c_str(), state.folder, state.name.c_str()) != 0) return false;
    state.temporaryName.clear();
    forgetTemporary();
    // The rename itself reaches the disk with the folder. A file system that cannot flush
    // a folder has nothing more to do.
    ::fsync(state.folder);
    return true;
}

void TargetFile::removeTemporary() {
    State& state = *state_;
    closeIfOpen(state.temporary);
    if (state.temporaryName.empty()) return;
    ::unlinkat(state.folder, state.temporaryName.c_str(), 0);
    state.temporaryName.clear();
    forgetTemporary();
}

void TargetFile::removeCreated() {
    State& state = *state_;
    struct stat named, opened;
    if (state.folder >= 0 && ::fstatat(state.folder, state.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(state.target, &opened) == 0 && sameFile(named, opened)) {
        ::unlinkat(state.folder, state.name.c_str(), 0);
    }
}

void TargetFile::holdSignals() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &state_->previousSignals);
}

void TargetFile::releaseSignals() { ::sigprocmask(SIG_SETMASK, &state_->previousSignals, nullptr); }

}  // namespace instconf
