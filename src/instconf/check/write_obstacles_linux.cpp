// Linux: the inode flags (FS_IOC_GETFLAGS) and the programs that run, in /proc.
#include "instconf/check/write_obstacles.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "instconf/support/free_space_linux.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void addFlagObstacles(int fd, std::vector<std::string>& obstacles) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;  // a file system without such flags
    if ((flags & FS_APPEND_FL) != 0) {
        obstacles.push_back("it is append-only (chattr +a): the system refuses to open it to be rewritten");
    }
    if ((flags & FS_IMMUTABLE_FL) != 0) {
        obstacles.push_back("it is immutable (chattr +i): the system refuses to open it to be written");
    }
}

// A file that a process runs is refused to every open for writing (ETXTBSY). Only a file
// that may be run at all is looked for, among the processes whose program may be seen.
bool isRunning(const struct stat& file) {
    if ((file.st_mode & 0111) == 0) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
    if (!processes) return false;
    while (const dirent* entry = ::readdir(processes.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        struct stat program {};
        const std::string exe = std::string("/proc/") + entry->d_name + "/exe";
        if (::stat(exe.c_str(), &program) == 0 && program.st_dev == file.st_dev && program.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

// The room that a write takes beyond the blocks that the file has, against what the caller
// may still use of the disk.
void addRoomObstacle(int fd, std::uint64_t needed, std::vector<std::string>& obstacles) {
    const std::optional<std::uint64_t> free = needed == 0 ? std::nullopt : freeSpaceForTheCaller(fd);
    if (free && needed > *free) {
        obstacles.push_back("the disk has room for " + std::to_string(*free) + " bytes, and the write needs " +
                            std::to_string(needed) + " (no room left on the device)");
    }
}

}  // namespace

std::vector<std::string> writeObstacles(const WideString& path, std::uint64_t newSize) {
    std::vector<std::string> obstacles;
    const std::string name = encodeText(path);
    struct stat status {};
    const bool exists = ::stat(name.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return obstacles;
    const Descriptor file{exists ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1};
    const Descriptor folder{exists ? -1 : ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const int probe = exists ? file.fd : folder.fd;
    if (probe < 0) return obstacles;
    if (exists) {
        addFlagObstacles(file.fd, obstacles);
        if (isRunning(status)) {
            obstacles.push_back("it is a program that is running (ETXTBSY): the system refuses to open it for writing");
        }
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && newSize > limit.rlim_cur) {
        obstacles.push_back("the new content (" + std::to_string(newSize) + " bytes) is larger than the file-size limit (" +
                            std::to_string(limit.rlim_cur) + " bytes, ulimit -f)");
    }
    // Where the disk has no room for a second copy, the writer overwrites in place, which
    // needs room only for what goes beyond the old end, and on a copy-on-write file system
    // for what it overwrites too.
    const std::uint64_t oldSize = exists ? static_cast<std::uint64_t>(status.st_size) : 0;
    std::uint64_t needed = newSize > oldSize ? newSize - oldSize : 0;
    if (exists && overwriteTakesNewBlocks(file.fd)) needed += std::min(oldSize, newSize);
    addRoomObstacle(probe, needed, obstacles);
    return obstacles;
}

}  // namespace instconf
