#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What makes a file the same file to its users besides its content, on Linux: owner,
// group, mode, extended attributes (POSIX ACLs among them), the file flags that chattr
// shows, and the project id of file systems with quotas by project.
namespace instconf {

struct FileIdentity {
    struct stat status;
    // Names with their values, sorted.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::uint32_t flags = 0;      // those that a program may set, of FS_IOC_GETFLAGS
    std::uint32_t projectId = 0;  // of FS_IOC_FSGETXATTR
};

// None when any part of it cannot be read.
std::optional<FileIdentity> identityOf(int fd);

// True when group is the caller's own or one of its supplementary groups: a file that the
// caller makes can be given it.
bool isCallersGroup(gid_t group);

// Gives the new, empty file fd everything of target, and checks that it all arrived:
// false when anything did not.
bool giveIdentity(int fd, const FileIdentity& target);

}  // namespace instconf
