#include "instconf/support/callers_descriptors_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace instconf {
namespace {

struct Inherited {
    int fd;
    dev_t device;
    ino_t inode;
};

// Written once by the program's main before any thread runs, read only afterwards.
std::vector<Inherited> recorded;

void record(int fd) {
    struct stat file;
    // One that would close on an exec cannot have come through the exec that started us.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0 && ::fstat(fd, &file) == 0) {
        recorded.push_back({fd, file.st_dev, file.st_ino});
    }
}

}  // namespace

void recordCallersDescriptors() {
    if (DIR* open = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(open);
        while (const dirent* entry = ::readdir(open)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own) record(fd);
        }
        ::closedir(open);
        return;
    }
    struct rlimit limit {};
    const rlim_t highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1 << 16) : 1024;
    for (int fd = 0; fd < static_cast<int>(highest); ++fd) record(fd);
}

CallersHold callersHold(const struct stat& file) {
    CallersHold hold;
    for (const Inherited& given : recorded) {
        if (given.device != file.st_dev || given.inode != file.st_ino) continue;
        hold.stream = true;
        hold.standardStream = hold.standardStream || given.fd <= STDERR_FILENO;
    }
    return hold;
}

}  // namespace instconf
