// Elsewhere than on Windows: the version resource found in the program's resource section
// by the file's own tables, as the loader finds it, reading only what leads there.
#include "instconf/check/version_resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "instconf/check/pe_file.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {

std::optional<VersionResource> readVersionResource(const WideString& path, std::string& failure) {
    // Only a regular file is read: a pipe is not even opened, so that its writer is neither
    // waited for nor woken.
    const int fd = isRegularFileAt(path) ? ::open(encodeText(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                                         : -1;
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        failure = "cannot be read";
        return std::nullopt;
    }
    const ReadAt read = [fd](std::uint64_t offset, std::size_t count) -> std::optional<std::string> {
        std::string bytes(count, '\0');
        for (std::size_t done = 0; done < count;) {
            const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) return bytes.substr(0, done);
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    };
    std::optional<VersionResource> resource = readProgramVersion(static_cast<std::uint64_t>(status.st_size), read, failure);
    ::close(fd);
    return resource;
}

}  // namespace instconf
