#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "support/file_system.h"
#include "support/utf8.h"

namespace instconf {
namespace {

std::string nativePath(const WideString& path) { return encodeText(path); }

bool closeChecked(int& fd) {
    const int closing = fd;
    fd = -1;
    return ::close(closing) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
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
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            target.insert(0, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
        }
        path = std::move(target);
    }
    return std::nullopt;
}

// ".NAME.PID-N.tmp" beside path, created exclusively: a name that exists, a planted link
// included, is passed over. The mode is what an ordinary create of path would give.
int createTemporaryBeside(const std::string& path, mode_t mode, std::string& name) {
    const std::size_t slash = path.rfind('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix = path.substr(0, baseStart) + "." + path.substr(baseStart) + "." +
                               std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(attempt) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

InputFile::InputFile(const WideString& path) : handle_(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status;
    if (handle_ >= 0 && ::fstat(static_cast<int>(handle_), &status) == 0 && S_ISREG(status.st_mode)) {
        size_ = static_cast<std::size_t>(status.st_size);
    }
}

InputFile::~InputFile() {
    if (isOpen()) ::close(static_cast<int>(handle_));
}

bool InputFile::isOpen() const { return handle_ >= 0; }

std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(handle_), buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

std::string InputFile::errorText() const { return std::strerror(errno); }

struct FileReplacement::State {
    int fd = -1;
    std::string target;
    std::string temporary;  // empty when the target is written in place
    bool failed = false;
};

FileReplacement::FileReplacement(const WideString& path) : state_(std::make_unique<State>()) {
    const std::string requested = nativePath(path);
    struct stat status;
    const bool exists = ::stat(requested.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a pipe (/dev/stdout, say) cannot be replaced by a new file.
        state_->target = requested;
        state_->fd = ::open(requested.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return;
    }
    const std::optional<std::string> target = followLinks(requested);
    if (!target) return;
    state_->target = *target;
    mode_t mode = 0666;
    if (exists) {
        // Only a file that could be opened for writing may be replaced.
        const int probe = ::open(target->c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return;
        ::close(probe);
        mode = status.st_mode & 0777;
    }
    state_->fd = createTemporaryBeside(*target, mode, state_->temporary);
    if (state_->fd < 0) state_->temporary.clear();
    if (state_->fd < 0 || !exists) return;
    // The umask may have narrowed the mode; the owner is kept where that is allowed.
    if (::fchmod(state_->fd, mode) != 0) state_->failed = true;
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
        (void)::fchown(state_->fd, status.st_uid, status.st_gid);
    }
}

FileReplacement::~FileReplacement() {
    if (state_->fd >= 0) ::close(state_->fd);
    if (!state_->temporary.empty()) ::unlink(state_->temporary.c_str());
}

bool FileReplacement::isOpen() const { return state_->fd >= 0 && !state_->failed; }

bool FileReplacement::write(std::string_view bytes) {
    if (!isOpen() || !writeAll(state_->fd, bytes)) state_->failed = true;
    return !state_->failed;
}

bool FileReplacement::commit() {
    if (state_->fd < 0) return false;
    const bool closed = closeChecked(state_->fd);
    if (state_->failed || !closed) return false;
    if (state_->temporary.empty()) return true;
    if (::rename(state_->temporary.c_str(), state_->target.c_str()) != 0) return false;
    state_->temporary.clear();
    return true;
}

}  // namespace instconf
