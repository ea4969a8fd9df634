#include "instconf/support/free_space_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <string>

namespace instconf {
namespace {

constexpr long btrfsMagic = 0x9123683E;
constexpr long ext4Magic = 0xEF53;  // ext2 and ext3 too

// The clusters that ext4 keeps for its own metadata, which root may not take either, in
// the file system's blocks, as /sys/fs/ext4/DEVICE/reserved_clusters gives them; none
// where /sys does not say. (With bigalloc a cluster is several blocks, and this counts one.)
std::optional<std::uint64_t> ext4ReservedBlocks(int fd) {
    struct stat file;
    if (::fstat(fd, &file) != 0) return {};
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(file.st_dev)) + ":" + std::to_string(minor(file.st_dev));
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(device.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return {};
    link.resize(static_cast<std::size_t>(length));
    const std::string name = link.substr(link.rfind('/') + 1);
    const int setting = ::open(("/sys/fs/ext4/" + name + "/reserved_clusters").c_str(), O_RDONLY | O_CLOEXEC);
    if (setting < 0) return {};
    char text[32] = {};
    const ssize_t count = ::read(setting, text, sizeof text - 1);
    ::close(setting);
    char* end = nullptr;
    const unsigned long long clusters = count > 0 ? std::strtoull(text, &end, 10) : 0;
    if (count <= 0 || end == text) return {};
    return clusters;
}

// The blocks that root may take: POSIX's free blocks, which hold those kept back for root;
// but ext4 counts its own reserve among them, and btrfs its raw space, which data cannot
// take in full, so there only what the file system gives everybody is sure. Where ext4's
// reserve cannot be read, neither is root's share.
std::uint64_t rootsBlocks(int fd, const struct statvfs& disk) {
    struct statfs kind;
    if (::fstatfs(fd, &kind) != 0 || kind.f_type == btrfsMagic) return disk.f_bavail;
    if (kind.f_type != ext4Magic) return disk.f_bfree;
    const std::optional<std::uint64_t> reserved = ext4ReservedBlocks(fd);
    if (!reserved) return disk.f_bavail;
    return std::max<std::uint64_t>(disk.f_bavail, disk.f_bfree - std::min<std::uint64_t>(disk.f_bfree, *reserved));
}

}  // namespace

std::optional<std::uint64_t> freeSpaceForTheCaller(int fd) {
    struct statvfs disk;
    if (::fstatvfs(fd, &disk) != 0) return {};
    if (disk.f_blocks == 0) return std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t blocks = ::geteuid() == 0 ? rootsBlocks(fd, disk) : disk.f_bavail;
    return blocks * disk.f_frsize;
}

bool overwriteTakesNewBlocks(int fd) {
    struct statfs disk;
    int flags = 0;
    const bool nodatacow = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0;
    return !nodatacow && ::fstatfs(fd, &disk) == 0 && disk.f_type == btrfsMagic;
}

}  // namespace instconf
