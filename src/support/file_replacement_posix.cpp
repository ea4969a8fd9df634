#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "support/temporary_name.h"
#include "support/utf8.h"

namespace instconf {
namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

// The name that an ordinary open for writing reaches: symbolic links are followed, so that
// the link stays and its target gets the new content. None for a loop of links.
std::optional<std::string> followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            target.insert(0, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
        }
        path = std::move(target);
    }
    return std::nullopt;
}

struct Location {
    std::string directory;
    std::string name;
};

Location locationOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A file's extended attributes (POSIX ACLs among them), names with their values.
using Attributes = std::vector<std::pair<std::string, std::string>>;

std::optional<Attributes> attributesOf(int fd) {
    for (int attempt = 0; attempt < 5; ++attempt) {  // the list may change between two calls
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional<Attributes>(Attributes()) : std::nullopt;
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
        if (listed < 0 && errno == ERANGE) continue;
        if (listed < 0) return std::nullopt;
        names.resize(static_cast<std::size_t>(listed));
        Attributes attributes;
        for (std::size_t start = 0; start < names.size();) {
            const std::string name = names.c_str() + start;
            start += name.size() + 1;
            const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (length < 0) return std::nullopt;
            std::string value(static_cast<std::size_t>(length), '\0');
            const ssize_t read = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (read < 0) return std::nullopt;
            value.resize(static_cast<std::size_t>(read));
            attributes.emplace_back(name, std::move(value));
        }
        std::sort(attributes.begin(), attributes.end());
        return attributes;
    }
    return std::nullopt;
}

// Makes the attributes of fd exactly wanted. Only what differs is set or removed: a new
// file may already carry what it should (a security label), and may not be allowed to
// change it.
bool giveAttributes(int fd, const Attributes& wanted) {
    const std::optional<Attributes> current = attributesOf(fd);
    if (!current) return false;
    for (const auto& [name, value] : wanted) {
        if (std::find(current->begin(), current->end(), std::make_pair(name, value)) != current->end()) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    for (const auto& entry : *current) {
        const auto named = [&](const auto& other) { return other.first == entry.first; };
        if (std::none_of(wanted.begin(), wanted.end(), named) && ::fremovexattr(fd, entry.first.c_str()) != 0) {
            return false;
        }
    }
    return attributesOf(fd) == wanted;
}

bool isCallersGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int listed = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(listed, 0), group) != groups.begin() + std::max(listed, 0);
}

// Why a new file could not take the place of the existing one without a difference that
// an ordinary overwrite would not make; empty when it could.
std::string renameObstacle(const struct stat& target, const struct stat& directory, int directoryFd) {
    const bool root = ::geteuid() == 0;
    if (target.st_nlink > 1) return "the file has more than one link";
    if (!root && target.st_uid != ::geteuid()) return "the file belongs to another user";
    if (!root && !isCallersGroup(target.st_gid)) return "the file's group is not one of the caller's";
    if (target.st_dev != directory.st_dev) return "the file is mounted on its own";
    if (::faccessat(directoryFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return "the directory may not be written";
    return {};
}

// Gives the new file fd the owner, group, mode and extended attributes of the target, and
// checks that they arrived: the system may drop a set-group-ID bit silently.
bool giveIdentity(int fd, const struct stat& target, const Attributes& attributes) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if ((status.st_uid != target.st_uid || status.st_gid != target.st_gid) &&
        ::fchown(fd, target.st_uid, target.st_gid) != 0) {
        return false;
    }
    if (!giveAttributes(fd, attributes) || ::fchmod(fd, target.st_mode & 07777) != 0) return false;
    return ::fstat(fd, &status) == 0 && status.st_uid == target.st_uid && status.st_gid == target.st_gid &&
           (status.st_mode & 07777) == (target.st_mode & 07777);
}

// A named temporary file is removed when SIGINT, SIGTERM or SIGHUP ends the run. The
// handler may only use what it finds ready: the directory and a name of fixed size. A
// signal that the caller had ignored stays ignored.
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
int cleanupDirectory = -1;
char cleanupName[32];
bool cleanupInstalled = false;
struct sigaction previousActions[3];

extern "C" void removeTemporaryAndDie(int signalNumber) {
    if (cleanupName[0] != '\0') ::unlinkat(cleanupDirectory, cleanupName, 0);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeOnSignal(int directory, const std::string& name) {
    cleanupDirectory = directory;
    std::snprintf(cleanupName, sizeof cleanupName, "%s", name.c_str());
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(cleanupSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndDie;
        ::sigaction(cleanupSignals[i], &action, nullptr);
    }
}

void keepOnSignal() {
    cleanupName[0] = '\0';
    if (!cleanupInstalled) return;
    cleanupInstalled = false;
    for (int i = 0; i < 3; ++i) ::sigaction(cleanupSignals[i], &previousActions[i], nullptr);
}

std::uint32_t salt(int attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(now.tv_nsec) ^
           static_cast<std::uint32_t>(attempt) * 40503u;
}

// A file of a short, fresh name in directory, created exclusively: nothing planted at the
// name is followed.
int createNamed(int directory, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(temporaryName(salt(attempt)));
        const int fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            removeOnSignal(directory, name);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Unnamed where the system allows it, so that a run killed by any signal leaves nothing;
// named otherwise.
int createTemporary(int directory, mode_t mode, std::string& name) {
#ifdef O_TMPFILE
    const int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
#endif
    return createNamed(directory, mode, name);
}

// Gives an unnamed temporary file a short name, just before it takes the target's place.
bool nameTemporary(int fd, int directory, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(temporaryName(salt(attempt)));
        removeOnSignal(directory, name);
        if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    keepOnSignal();
    name.clear();
    return false;
}

// Where the new content comes from when it is written in place: the bytes held, or the
// temporary file of a rename that could not be done.
struct Content {
    std::string_view bytes;
    int file = -1;
    off_t size = 0;
};

// Reserve, write from the start, cut, flush. The signals that end a run wait until the
// file is whole again; only SIGKILL or a power loss can leave it partly written.
bool writeInPlace(int fd, const Content& content) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (const int signalNumber : cleanupSignals) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    bool written = false;
    const int reserved = content.size > 0 ? ::posix_fallocate(fd, 0, content.size) : 0;
    // A file system that cannot reserve says so with these; then the write goes ahead.
    if (reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL || reserved == EBADF || reserved == ENODEV) {
        written = true;
        if (content.file < 0) {
            written = writeAllAt(fd, content.bytes, 0);
        } else {
            std::string piece(1 << 20, '\0');
            for (off_t offset = 0; written && offset < content.size;) {
                const ssize_t count = ::pread(content.file, piece.data(), piece.size(), offset);
                if (count < 0 && errno == EINTR) continue;
                written = count > 0 && writeAllAt(fd, std::string_view(piece.data(), static_cast<std::size_t>(count)), offset);
                offset += count;
            }
        }
        written = written && ::ftruncate(fd, content.size) == 0 && ::fsync(fd) == 0;
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RewritePlan planRewrite(const WideString& path) {
    const std::string requested = encodeText(path);
    struct stat status;
    if (::stat(requested.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {RewriteMethod::refused, "it is a directory"};
    }
    if (::stat(requested.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return {RewriteMethod::stream, "it is a pipe or a device"};
    }
    const std::optional<std::string> target = followLinks(requested);
    if (!target) return {RewriteMethod::refused, "its symbolic links form a loop"};
    const Location location = locationOf(*target);
    int directory = ::open(location.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat directoryStatus;
    if (directory < 0 || ::fstat(directory, &directoryStatus) != 0) {
        closeIfOpen(directory);
        return {RewriteMethod::refused, "its directory cannot be opened"};
    }
    RewritePlan plan{RewriteMethod::byRename, {}};
    if (::fstatat(directory, location.name.c_str(), &status, 0) != 0) {
        if (::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            plan = {RewriteMethod::refused, "the directory may not be written"};
        }
    } else if (::faccessat(directory, location.name.c_str(), W_OK, AT_EACCESS) != 0) {
        plan = {RewriteMethod::refused, "the file may not be written"};
    } else {
        plan.reason = renameObstacle(status, directoryStatus, directory);
        if (!plan.reason.empty()) plan.method = RewriteMethod::inPlace;
    }
    ::close(directory);
    return plan;
}

struct FileReplacement::State {
    RewriteMethod method = RewriteMethod::refused;
    int target = -1;     // the existing file, opened for writing
    int directory = -1;  // the target's directory
    int temporary = -1;  // the new content, when it replaces the target by rename
    std::string name;           // the target's name in directory
    std::string temporaryName;  // while the temporary file has a name
    std::string held;           // the new content, when it is written in place
    bool failed = false;

    void removeTemporary() {
        closeIfOpen(temporary);
        if (temporaryName.empty()) return;
        ::unlinkat(directory, temporaryName.c_str(), 0);
        temporaryName.clear();
        keepOnSignal();
    }
};

FileReplacement::FileReplacement(const WideString& path) : state_(std::make_unique<State>()) {
    State& state = *state_;
    const std::string requested = encodeText(path);
    struct stat status;
    if (::stat(requested.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return;
        // A pipe or a device (/dev/stdout, say): a pipe without a reader fails at once
        // instead of waiting for one.
        state.target = ::open(requested.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (state.target < 0 || ::fcntl(state.target, F_SETFL, ::fcntl(state.target, F_GETFL) & ~O_NONBLOCK) != 0) {
            closeIfOpen(state.target);
            return;
        }
        state.method = RewriteMethod::stream;
        return;
    }
    const std::optional<std::string> target = followLinks(requested);
    if (!target) return;
    const Location location = locationOf(*target);
    state.name = location.name;
    // Everything below goes through the directory's descriptor, so that a path near the
    // system's limit still reaches its temporary file.
    state.directory = ::open(location.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat directoryStatus;
    if (state.directory < 0 || ::fstat(state.directory, &directoryStatus) != 0) return;

    state.target = ::openat(state.directory, state.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (state.target < 0 && errno == EACCES) {
        state.target = ::openat(state.directory, state.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (state.target < 0) {
        if (errno != ENOENT) return;  // an ordinary overwrite would fail too
        // A new file appears whole, under its name, once its content is on disk.
        state.temporary = createTemporary(state.directory, 0666, state.temporaryName);
        if (state.temporary >= 0) state.method = RewriteMethod::byRename;
        return;
    }
    if (::fstat(state.target, &status) != 0 || !S_ISREG(status.st_mode)) {
        closeIfOpen(state.target);
        return;
    }
    state.method = RewriteMethod::inPlace;
    if (!renameObstacle(status, directoryStatus, state.directory).empty()) return;
    const std::optional<Attributes> attributes = attributesOf(state.target);
    if (!attributes) return;
    state.temporary = createTemporary(state.directory, 0600, state.temporaryName);
    if (state.temporary < 0) return;
    if (giveIdentity(state.temporary, status, *attributes)) {
        state.method = RewriteMethod::byRename;
    } else {
        state.removeTemporary();
    }
}

FileReplacement::~FileReplacement() {
    state_->removeTemporary();
    closeIfOpen(state_->target);
    closeIfOpen(state_->directory);
}

bool FileReplacement::isOpen() const { return state_->method != RewriteMethod::refused && !state_->failed; }

bool FileReplacement::write(std::string_view bytes) {
    State& state = *state_;
    if (!isOpen()) return false;
    switch (state.method) {
        case RewriteMethod::byRename: state.failed = !writeAll(state.temporary, bytes); break;
        case RewriteMethod::stream: state.failed = !writeAll(state.target, bytes); break;
        case RewriteMethod::inPlace: state.held.append(bytes); break;
        case RewriteMethod::refused: break;
    }
    return !state.failed;
}

bool FileReplacement::commit() {
    State& state = *state_;
    if (!isOpen()) return false;
    state.failed = true;  // a replacement is committed once
    switch (state.method) {
        case RewriteMethod::stream: {
            const int fd = std::exchange(state.target, -1);
            return ::close(fd) == 0;
        }
        case RewriteMethod::inPlace:
            return writeInPlace(state.target, {state.held, -1, static_cast<off_t>(state.held.size())});
        case RewriteMethod::refused: return false;
        case RewriteMethod::byRename: break;
    }
    if (::fsync(state.temporary) != 0) return false;
    if (state.temporaryName.empty() && !nameTemporary(state.temporary, state.directory, state.temporaryName)) {
        return false;
    }
    if (::renameat(state.directory, state.temporaryName.c_str(), state.directory, state.name.c_str()) == 0) {
        state.temporaryName.clear();
        keepOnSignal();
        // The rename itself reaches the disk with the directory. A file system that cannot
        // flush a directory has nothing more to do.
        ::fsync(state.directory);
        return true;
    }
    // The system would not rename (a file mounted on its own, a sticky directory): the
    // content goes in place instead, as an ordinary overwrite would put it.
    struct stat status;
    if (state.target < 0 || ::fstat(state.temporary, &status) != 0) return false;
    const bool written = writeInPlace(state.target, {{}, state.temporary, status.st_size});
    state.removeTemporary();
    return written;
}

}  // namespace instconf
