#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/file_system.h"
#include "support/utf8.h"

namespace instconf {
namespace {

// Owns one file descriptor; close() reports the error that a plain destructor would lose.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string nativePath(const WideString& path) { return encodeText(path); }

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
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

// Devices and pipes (/dev/stdout, say) cannot be replaced by a new file: written directly.
bool writeInPlace(const std::string& path, std::string_view content) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    return file.valid() && writeAll(file.get(), content) && file.close();
}

// A new file beside path, created exclusively so that nothing planted at its name is
// followed. Its mode is the target's, or for a new target what an ordinary create gives.
FileDescriptor createTemporaryBeside(const std::string& path, mode_t mode, std::string& name) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%lx%x.tmp", static_cast<long>(::getpid()),
                      static_cast<unsigned long>(now.tv_nsec), attempt);
        name = directory + "." + base + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

}  // namespace

bool canOpenForReading(const WideString& path) {
    FileDescriptor file(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    return file.valid();
}

bool readFileBytes(const WideString& path, std::string& content) {
    FileDescriptor file(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || ::fstat(file.get(), &status) != 0) return false;
    // One byte beyond the known size, so that the read that meets the end needs no growth.
    const bool sized = S_ISREG(status.st_mode);
    content.resize(sized ? static_cast<std::size_t>(status.st_size) + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) content.resize(content.size() * 2);
        const ssize_t count = ::read(file.get(), &content[used], content.size() - used);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    content.resize(used);
    return true;
}

bool writeFileBytes(const WideString& path, std::string_view content) {
    const std::string requested = nativePath(path);
    struct stat status;
    const bool exists = ::stat(requested.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return writeInPlace(requested, content);

    const std::optional<std::string> target = followLinks(requested);
    if (!target) return false;
    mode_t mode = 0666;
    if (exists) {
        // Only a file that could be opened for writing may be replaced.
        FileDescriptor probe(::open(target->c_str(), O_WRONLY | O_CLOEXEC));
        if (!probe.valid()) return false;
        mode = status.st_mode & 0777;
    }

    std::string temporary;
    FileDescriptor file = createTemporaryBeside(*target, mode, temporary);
    if (!file.valid()) return false;
    bool ok = true;
    if (exists) {
        // The umask may have narrowed the mode; the owner is kept where we may keep it.
        ok = ::fchmod(file.get(), mode) == 0;
        if (ok && (status.st_uid != ::geteuid() || status.st_gid != ::getegid())) {
            (void)::fchown(file.get(), status.st_uid, status.st_gid);
        }
    }
    ok = ok && writeAll(file.get(), content);
    ok = file.close() && ok;
    ok = ok && ::rename(temporary.c_str(), target->c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace instconf
