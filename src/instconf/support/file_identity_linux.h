#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What makes a file the same file to its users besides its content, on Linux: owner,
// group, mode, extended attributes (POSIX ACLs among them), the file flags that chattr
// shows, and what FS_IOC_FSGETXATTR reports: the project id of file systems with quotas by
// project, and XFS's own flags and extent size hints (xfs_io's chattr and extsize).
namespace instconf {

struct FileIdentity {
    struct stat status;
    // Names with their values, sorted.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::uint32_t flags = 0;  // those that a program may set, of FS_IOC_GETFLAGS
    // Of FS_IOC_FSGETXATTR:
    struct Extended {
        std::uint32_t flags = 0;  // all but those that the file system sets of its own accord
        std::uint32_t extentSize = 0;
        std::uint32_t copyOnWriteExtentSize = 0;
        std::uint32_t projectId = 0;
        bool operator==(const Extended& other) const {
            return flags == other.flags && extentSize == other.extentSize &&
                   copyOnWriteExtentSize == other.copyOnWriteExtentSize && projectId == other.projectId;
        }
    } extended;
};

// None when any part of it cannot be read.
std::optional<FileIdentity> identityOf(int fd);

// False when it holds a flag that no program can give a new file (one that this writer does
// not know), so that a rename would lose it.
bool canBeGiven(const FileIdentity& identity);

// True when group is the caller's own or one of its supplementary groups: a file that the
// caller makes can be given it.
bool isCallersGroup(gid_t group);

// Gives the new, empty file fd everything of target, and checks that it all arrived:
// false when anything did not.
bool giveIdentity(int fd, const FileIdentity& target);

}  // namespace instconf
