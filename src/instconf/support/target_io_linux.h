#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Linux: the reads, writes and reservations of the writer's target and temporary file, each
// whole or failed with the system's errno; a signal that interrupts one does not end it.
namespace instconf {

// A call that a signal interrupted before it did anything is made again. (Not close(),
// which has let the descriptor go even then.)
template <typename Call>
int retried(Call call) {
    int result = call();
    while (result == -1 && errno == EINTR) result = call();
    return result;
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset);
// The slices one after another from offset, in as few system calls as the system allows.
bool writeAllAt(int fd, const std::vector<std::string_view>& slices, off_t offset);
// Where the descriptor is, as a stream takes it.
bool writeAll(int fd, std::string_view bytes);
// At most size bytes from offset: the count, 0 past the end, -1 on an error.
std::ptrdiff_t readAtMost(int fd, char* buffer, std::size_t size, std::uint64_t offset);

// Takes the room that an overwrite of a file of oldSize bytes with newSize bytes needs,
// before a byte changes: what grows beyond the old end, the holes of a sparse file within
// the new length, and on a copy-on-write file system everything overwritten. False, with
// errno ENOSPC, EDQUOT or EFBIG, when the room is not there.
bool reserveOverwrite(int fd, off_t oldSize, off_t newSize);

}  // namespace instconf
