/*
 * Decides on POSIX whether a path can be read, and reads the file behind it. isFileReadable() asks
 * stat() first, so that devices and pipes are settled without an open; for the rest it takes the
 * verdict of an InputFile. That class settles its state in the constructor: afterwards handle_ is
 * either a blocking descriptor, which the destructor closes, or -1 with the reason in error_.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

bool isDevice(const struct stat& status) { return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode); }

constexpr const char* deviceText = "it is a device, not a file";

}  // namespace

bool isSystemPath(std::u16string_view path) { return encodesExactly(path); }

bool isSystemPath(std::string_view) { return true; }

bool isFileReadable(const WideString& path, std::string* why) {
    const std::string name = encodeText(path);
    const auto fail = [why](const char* reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) return fail(std::strerror(errno));
    if (isDevice(status)) return fail(deviceText);
    if (S_ISFIFO(status.st_mode)) {
        // AT_EACCESS judges by the effective user and group, as open() would; without it the real
        // ones count.
        return ::faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) == 0 || fail(std::strerror(errno));
    }
    const InputFile file(path);
    return file.isOpen() || fail(file.errorText().c_str());
}

bool isRegularFileAt(const WideString& path) {
    struct stat status;
    return ::stat(encodeText(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Opened without blocking, so that a pipe without a writer does not wait for one; reads
// then block again, so that a pipe with a writer is read as far as it writes.
InputFile::InputFile(const WideString& path)
    : handle_(::open(encodeText(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    const int fd = static_cast<int>(handle_);
    struct stat status;
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    // Asked of the descriptor, not the path, so the answer is about the very file opened, even if
    // the name has changed hands since.
    if (::fstat(fd, &status) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error_ = std::strerror(errno);
    } else if (isDevice(status)) {
        error_ = deviceText;
    } else {
        regular_ = S_ISREG(status.st_mode);
        if (regular_) size_ = static_cast<std::size_t>(status.st_size);
        return;
    }
    ::close(fd);
    // Keeps the destructor from closing the number again, when it may already belong to another
    // file.
    handle_ = -1;
}
InputFile::~InputFile() {
    if (isOpen()) ::close(static_cast<int>(handle_));
}

bool InputFile::isOpen() const { return handle_ >= 0; }

std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(handle_), buffer, size);
        // A signal came before any byte was read: nothing is lost, so the read is repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) error_ = std::strerror(errno);
        return count;
    }
}

}  // namespace instconf
