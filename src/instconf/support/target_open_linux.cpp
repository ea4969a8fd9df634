// Linux: the opens of the writer's target, the questions asked of its name and folder, and
// the run lock.
#include "instconf/support/target_open_linux.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "instconf/support/run_lock.h"

namespace instconf {

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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

int folderOf(int fd, const std::string& given, std::string& name) {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    const bool fromProc = length > 0 && static_cast<std::size_t>(length) < path.size() && path[0] == '/';
    if (fromProc) {
        path.resize(static_cast<std::size_t>(length));
    } else {
        path = given;
    }
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string where = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    struct stat named, opened;
    const bool isTheFile = ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           ::fstat(fd, &opened) == 0 && sameFile(named, opened);
    constexpr std::string_view gone = " (deleted)";
    if (fromProc && !isTheFile && name.size() > gone.size() &&
        std::string_view(name).substr(name.size() - gone.size()) == gone) {
        name.resize(name.size() - gone.size());
    } else if (!fromProc && !isTheFile) {
        ::close(folder);
        return -1;
    }
    return folder;
}

namespace {

// The run's byte, locked by an open file description here; it leaves a caller's own flock alone.
constexpr off_t runByte = static_cast<off_t>(runLockByte);
static_assert(runLockByte <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()), "off_t reaches the byte");

struct flock runLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = runByte;
    lock.l_len = 1;
    return lock;
}

bool isARunsLock(const struct flock& lock) {
    return lock.l_type == F_WRLCK && lock.l_start == runByte && lock.l_len == 1;
}

}  // namespace

// True when the run holds the lock, or when the run goes on unlocked, as an overwrite
// would: another program's lock covers its byte, which no run of the writer can then hold
// either, or the file system gives no locks at all. While another run holds it, the run
// looks again ten times a second: a lock that another program takes meanwhile (a reader's,
// over the whole file) must not keep it waiting, and a look needs no signal to end a wait.
bool lockForThisRun(int fd) {
    for (;;) {
        struct flock lock = runLock();
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
        if (errno != EAGAIN && errno != EACCES) return false;
        struct flock holder = runLock();
        if (::fcntl(fd, F_OFD_GETLK, &holder) != 0) return errno == ENOLCK || errno == EOPNOTSUPP;
        if (holder.l_type == F_UNLCK) continue;  // given up meanwhile
        if (!isARunsLock(holder)) return true;
        ::poll(nullptr, 0, 100);
    }
}

// The file that a look at the name found, opened through that look, so that nothing swapped
// in meanwhile (a pipe whose reader would see the open) is opened.
int openRegularAt(int folder, const char* name, int access, struct stat& found) {
    const int look = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (look < 0) return -1;
    const bool looked = ::fstat(look, &found) == 0;
    if (!looked || !S_ISREG(found.st_mode)) {
        const int error = !looked ? errno : S_ISLNK(found.st_mode) ? ELOOP : ESPIPE;
        ::close(look);
        errno = error;
        return -1;
    }
    const std::string through = "/proc/self/fd/" + std::to_string(look);
    const auto openAs = [&](int flags) {
        // A regular file: an open that may wait waits only for another program's lease.
        const int fd = ::open(through.c_str(), flags | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        return ::openat(folder, name, flags | O_NOFOLLOW | openFlags);  // no /proc
    };
    int fd = openAs(access == O_RDONLY ? O_RDONLY : O_RDWR);
    if (fd < 0 && errno == EACCES && access != O_RDONLY) fd = openAs(O_WRONLY);
    int error = errno;
    ::close(look);
    struct stat opened;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !sameFile(opened, found))) {
        ::close(fd);
        fd = -1;
        error = ESPIPE;  // opened by name, without /proc: something else was put there
    }
    errno = error;
    return fd;
}

// fs.protected_regular and fs.protected_fifos: an open that may create refuses a regular
// file or a pipe in a sticky folder that anybody (or, at level 2, a group) may write, unless
// it belongs to the caller or to the folder's owner. An open that cannot create is not
// asked, nor one through /proc; this asks it the same way. A setting that cannot be read
// (no /proc, no descriptor left) is taken as on, and a folder that cannot be found as one
// that refuses the file: the run fails closed.
bool isPlantedInASharedFolder(int fd, const std::string& path, const struct stat& file) {
    if (file.st_uid == ::geteuid() || !(S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode))) return false;
    char level = '2';
    const char* protection = S_ISFIFO(file.st_mode) ? "/proc/sys/fs/protected_fifos" : "/proc/sys/fs/protected_regular";
    const int setting = ::open(protection, O_RDONLY | O_CLOEXEC);
    if (setting >= 0) {
        if (::read(setting, &level, 1) != 1) level = '2';
        ::close(setting);
    }
    if (level == '0') return false;
    std::string name;
    const int folder = folderOf(fd, path, name);
    struct stat shared;
    const bool found = folder >= 0 && ::fstat(folder, &shared) == 0;
    if (folder >= 0) ::close(folder);
    if (!found) return true;
    if ((shared.st_mode & S_ISVTX) == 0 || shared.st_uid == file.st_uid) return false;
    return (shared.st_mode & S_IWOTH) != 0 || (level >= '2' && (shared.st_mode & S_IWGRP) != 0);
}

// A pipe as an output is opened for writing alone, without waiting: one without a reader
// fails at once, before any writer waiting at its other end is counted or woken. Opened
// through the look at it, so that it is the pipe that was looked at; refused where the
// kernel would refuse it to an open that may create (fs.protected_fifos).
int openPipeForWriting(int look, const std::string& path, const struct stat& pipe) {
    if (isPlantedInASharedFolder(look, path, pipe)) {
        errno = EACCES;
        return -1;
    }
    const int fd = ::open(("/proc/self/fd/" + std::to_string(look)).c_str(), O_WRONLY | openFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    return ::open(path.c_str(), O_WRONLY | openFlags);  // no /proc
}

std::string whyNoFileCanBeMade(const std::string& path) {
    if (path.empty()) return "the name is empty";  // no system call opens it
    std::string where = path;
    std::string link(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length > 0 && static_cast<std::size_t>(length) < link.size()) {
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        where = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    const std::size_t slash = where.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : where.substr(0, slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
    if (errno == ENOENT) return "its folder does not exist";
    if (errno == EACCES) return "its folder may not be written";
    return std::strerror(errno);
}

}  // namespace instconf
