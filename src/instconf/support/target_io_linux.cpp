// Linux: the writer's reads, writes and reservations, each whole.
#include "instconf/support/target_io_linux.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "instconf/support/free_space_linux.h"

namespace instconf {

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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::ptrdiff_t readAtMost(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) return count;
    }
}

// Allocating keeps the size and the bytes; a file system that cannot says so, and then the
// part beyond the old end, written first, decides. Nothing is asked for the blocks that an
// overwrite writes again, which some file systems (XFS) would count anew.
bool reserveOverwrite(int fd, off_t oldSize, off_t newSize) {
    const off_t overlap = std::min(oldSize, newSize);
    const auto allocate = [fd](off_t offset, off_t length) {
        return length <= 0 || retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length); }) == 0 ||
               (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
    };
    if (!allocate(oldSize, newSize - oldSize)) return false;
    for (off_t hole = ::lseek(fd, 0, SEEK_HOLE); hole >= 0 && hole < overlap;) {
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > overlap) data = overlap;
        if (!allocate(hole, data - hole)) return false;
        if (data >= overlap) break;
        hole = ::lseek(fd, data, SEEK_HOLE);
    }
    // A copy-on-write file system writes every overwritten block anew, unless the file is
    // one that it overwrites where it is.
    if (overwriteTakesNewBlocks(fd) && freeSpaceForTheCaller(fd).value_or(0) < static_cast<std::uint64_t>(overlap)) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

}  // namespace instconf
