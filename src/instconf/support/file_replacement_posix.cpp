#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "instconf/support/file_identity_posix.h"
#include "instconf/support/file_system.h"
#include "instconf/support/temporary_file_posix.h"
#include "instconf/support/utf8.h"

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

// Where the new content comes from when it is written in place: the bytes held, or the
// temporary file of a rename that could not be done.
struct Content {
    std::string_view bytes;
    int file = -1;
    off_t size = 0;
};

// Reserve, write from the start, cut, flush. The signals that end a run wait until the
// file is whole again; only SIGKILL or a power loss can leave it partly written.
// Writes the byte at the end of the new content again, as it is: a file-size limit below
// that end then fails here, before a byte has changed, and not half-way through. A file
// that cannot be read is not tested: that would change it.
bool endIsWritable(int fd, off_t size) {
    char last = 0;
    if (size == 0 || ::pread(fd, &last, 1, size - 1) != 1) return true;
    return ::pwrite(fd, &last, 1, size - 1) == 1;
}

bool writeInPlace(int fd, const Content& content) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (const int signalNumber : endingSignals) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    bool written = false;
    const int reserved = content.size > 0 ? ::posix_fallocate(fd, 0, content.size) : 0;
    // A file system that cannot reserve says so with these; then the write goes ahead.
    const bool cannotReserve = reserved == EOPNOTSUPP || reserved == EINVAL || reserved == EBADF || reserved == ENODEV;
    if ((reserved == 0 || cannotReserve) && endIsWritable(fd, content.size)) {
        written = true;
        if (content.file < 0) {
            written = writeAllAt(fd, content.bytes, 0);
        } else {
            std::string piece(1 << 20, '\0');
            for (off_t offset = 0; written && offset < content.size;) {
                const ssize_t count = ::pread(content.file, piece.data(), piece.size(), offset);
                if (count < 0 && errno == EINTR) continue;
                const std::string_view bytes(piece.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
                written = count > 0 && writeAllAt(fd, bytes, offset);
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
    if (::stat(requested.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return {RewriteMethod::refused, "it is a directory"};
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
    off_t written = 0;          // into the temporary file
    bool failed = false;

    // A disk too full for a second copy of the file may still hold the new content in the
    // old one's place: what the temporary file holds is taken back, and the rest is
    // written in place, where the reservation decides.
    bool fallBackInPlace() {
        if (target < 0 || (errno != ENOSPC && errno != EDQUOT)) return false;
        held.resize(static_cast<std::size_t>(written));
        for (off_t offset = 0; offset < written;) {
            const std::size_t wanted = static_cast<std::size_t>(written - offset);
            const ssize_t count = ::pread(temporary, held.data() + offset, wanted, offset);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            offset += count;
        }
        removeTemporary();
        method = RewriteMethod::inPlace;
        return true;
    }

    void removeTemporary() {
        closeIfOpen(temporary);
        if (temporaryName.empty()) return;
        ::unlinkat(directory, temporaryName.c_str(), 0);
        temporaryName.clear();
        forgetTemporary();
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
        case RewriteMethod::byRename:
            if (writeAll(state.temporary, bytes)) {
                state.written += static_cast<off_t>(bytes.size());
            } else if (state.fallBackInPlace()) {
                state.held.append(bytes);
            } else {
                state.failed = true;
            }
            break;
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
        forgetTemporary();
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
