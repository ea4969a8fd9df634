#include "instconf/support/file_identity_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace instconf {
namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The flags that a file system sets of its own accord (how it stores the file), which a
// new file gets or lacks whatever the program asks, and those that no ordinary overwrite
// could meet: an immutable or append-only file is refused before it comes to this.
constexpr std::uint32_t flagsOfTheFileSystem = FS_EXTENT_FL | FS_HUGE_FILE_FL | FS_INLINE_DATA_FL | FS_INDEX_FL |
                                               FS_ENCRYPT_FL | FS_VERITY_FL | FS_CASEFOLD_FL | FS_IMMUTABLE_FL |
                                               FS_APPEND_FL;

bool isUnsupported(int error) { return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS; }

std::optional<Attributes> attributesOf(int fd) {
    for (int attempt = 0; attempt < 5; ++attempt) {  // the list may change between two calls
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional<Attributes>(Attributes()) : std::nullopt;
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
        if (listed < 0 && errno == ERANGE) continue;
        if (listed < 0) return std::nullopt;
        names.resize(static_cast<std::size_t>(listed));
        Attributes attributes;
        for (std::size_t start = 0; start < names.size();) {
            const std::string name = names.c_str() + start;
            start += name.size() + 1;
            const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (length < 0) return std::nullopt;
            std::string value(static_cast<std::size_t>(length), '\0');
            const ssize_t read = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (read < 0) return std::nullopt;
            value.resize(static_cast<std::size_t>(read));
            attributes.emplace_back(name, std::move(value));
        }
        std::sort(attributes.begin(), attributes.end());
        return attributes;
    }
    return std::nullopt;
}

// Makes the attributes of fd exactly wanted. Only what differs is set or removed: a new
// file may already carry what it should (a security label), and may not be allowed to
// change it.
bool giveAttributes(int fd, const Attributes& wanted) {
    const std::optional<Attributes> current = attributesOf(fd);
    if (!current) return false;
    for (const auto& [name, value] : wanted) {
        if (std::find(current->begin(), current->end(), std::make_pair(name, value)) != current->end()) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    for (const auto& entry : *current) {
        const auto named = [&](const auto& other) { return other.first == entry.first; };
        if (std::none_of(wanted.begin(), wanted.end(), named) && ::fremovexattr(fd, entry.first.c_str()) != 0) {
            return false;
        }
    }
    return attributesOf(fd) == wanted;
}

// 0 where the file system keeps no flags.
std::optional<std::uint32_t> flagsOf(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return static_cast<std::uint32_t>(flags) & ~flagsOfTheFileSystem;
    return isUnsupported(errno) ? std::optional<std::uint32_t>(0) : std::nullopt;
}

// XFS's flags that it sets of its own accord: it holds extended attributes, space allocated
// beyond the end.
constexpr std::uint32_t xflagsOfTheFileSystem = FS_XFLAG_HASATTR | FS_XFLAG_PREALLOC;
// Those that a program may set on an empty file (immutable and append-only are refused
// before it comes to this, as above).
constexpr std::uint32_t xflagsToGive = FS_XFLAG_REALTIME | FS_XFLAG_SYNC | FS_XFLAG_NOATIME | FS_XFLAG_NODUMP |
                                       FS_XFLAG_RTINHERIT | FS_XFLAG_PROJINHERIT | FS_XFLAG_NOSYMLINKS |
                                       FS_XFLAG_EXTSIZE | FS_XFLAG_EXTSZINHERIT | FS_XFLAG_NODEFRAG |
                                       FS_XFLAG_FILESTREAM | FS_XFLAG_DAX | FS_XFLAG_COWEXTSIZE;

std::optional<FileIdentity::Extended> extendedOf(int fd) {
    struct fsxattr attributes {};
    if (::ioctl(fd, FS_IOC_FSGETXATTR, &attributes) != 0) {
        return isUnsupported(errno) ? std::optional<FileIdentity::Extended>(FileIdentity::Extended()) : std::nullopt;
    }
    FileIdentity::Extended extended;
    extended.flags = attributes.fsx_xflags & ~(xflagsOfTheFileSystem | FS_XFLAG_IMMUTABLE | FS_XFLAG_APPEND);
    extended.extentSize = attributes.fsx_extsize;
    extended.copyOnWriteExtentSize = attributes.fsx_cowextsize;
    extended.projectId = attributes.fsx_projid;
    return extended;
}

bool giveFlags(int fd, std::uint32_t wanted) {
    const std::optional<std::uint32_t> current = flagsOf(fd);
    if (!current) return false;
    if (*current == wanted) return true;
    int all = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &all) != 0) return false;
    int flags = static_cast<int>((static_cast<std::uint32_t>(all) & flagsOfTheFileSystem) | wanted);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && flagsOf(fd) == wanted;
}

// After the flags of FS_IOC_SETFLAGS, which XFS shows among its own as well.
bool giveExtended(int fd, const FileIdentity::Extended& wanted) {
    if (extendedOf(fd) == wanted) return true;
    struct fsxattr attributes {};
    if (::ioctl(fd, FS_IOC_FSGETXATTR, &attributes) != 0) return false;
    attributes.fsx_xflags = (attributes.fsx_xflags & xflagsOfTheFileSystem) | wanted.flags;
    attributes.fsx_extsize = wanted.extentSize;
    attributes.fsx_cowextsize = wanted.copyOnWriteExtentSize;
    attributes.fsx_projid = wanted.projectId;
    return ::ioctl(fd, FS_IOC_FSSETXATTR, &attributes) == 0 && extendedOf(fd) == wanted;
}

}  // namespace

std::optional<FileIdentity> identityOf(int fd) {
    FileIdentity identity{};
    if (::fstat(fd, &identity.status) != 0) return std::nullopt;
    std::optional<Attributes> attributes = attributesOf(fd);
    const std::optional<std::uint32_t> flags = flagsOf(fd);
    const std::optional<FileIdentity::Extended> extended = extendedOf(fd);
    if (!attributes || !flags || !extended) return std::nullopt;
    identity.attributes = std::move(*attributes);
    identity.flags = *flags;
    identity.extended = *extended;
    return identity;
}

bool canBeGiven(const FileIdentity& identity) { return (identity.extended.flags & ~xflagsToGive) == 0; }

bool isCallersGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The system may drop a set-group-ID bit silently, hence the check at the end.
bool giveIdentity(int fd, const FileIdentity& target) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if ((status.st_uid != target.status.st_uid || status.st_gid != target.status.st_gid) &&
        ::fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
        return false;
    }
    // Flags such as no-copy-on-write take effect only on an empty file: before any content.
    if (!giveAttributes(fd, target.attributes) || !giveFlags(fd, target.flags) ||
        !giveExtended(fd, target.extended) || ::fchmod(fd, target.status.st_mode & 07777) != 0) {
        return false;
    }
    return ::fstat(fd, &status) == 0 && status.st_uid == target.status.st_uid &&
           status.st_gid == target.status.st_gid && (status.st_mode & 07777) == (target.status.st_mode & 07777);
}

}  // namespace instconf
