// Linux: the facts of the writer's opened target, from its status, its identity, its folder
// and the caller's descriptors.
#include "instconf/support/target_facts_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "instconf/support/callers_descriptors_linux.h"
#include "instconf/support/free_space_linux.h"

namespace instconf {

// Fills facts from the open target fd and its folder. Without an identity, the facts on links,
// owner and group stay as the caller passed them, and so do those on the folder unless it is
// found.
void inspectTarget(int fd, int folder, bool namedInItsFolder, const std::optional<FileIdentity>& identity,
                   TargetFacts& facts) {
    facts.identityReadable = identity.has_value();
    facts.identityCopyable = identity && canBeGiven(*identity);
    facts.folderFound = identity && namedInItsFolder;
    // Asked of fd itself, so the caller's streams are recognised even where the identity could not
    // be read.
    struct stat opened;
    if (::fstat(fd, &opened) == 0) {
        const CallersHold hold = callersHold(opened);
        facts.callersStream = hold.stream;
        facts.callersStandardStream = hold.standardStream;
    }
    if (identity) {
        const struct stat& status = identity->status;
        facts.links = status.st_nlink;
        facts.ownerIsCallers = status.st_uid == ::geteuid();
        facts.groupIsCallers = isCallersGroup(status.st_gid);
        facts.callerMayGiveAnyOwner = ::geteuid() == 0;
    }
    struct stat folderStatus;
    // folderFound implies an identity, which makes the dereference below valid.
    if (facts.folderFound) {
        facts.sameDeviceAsFolder = ::fstat(folder, &folderStatus) == 0 && folderStatus.st_dev == identity->status.st_dev;
        // Making or renaming an entry takes both write and search permission on the folder.
        facts.folderWritable = ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
        int folderFlags = 0;
        // An append-only folder accepts new entries but lets none be renamed or removed. Where the
        // flags cannot be read, it counts as not append-only.
        facts.folderAppendOnly = ::ioctl(folder, FS_IOC_GETFLAGS, &folderFlags) == 0 && (folderFlags & FS_APPEND_FL) != 0;
    }
    // Unknown space becomes 0, the same as a full disk.
    facts.freeSpace = freeSpaceForTheCaller(fd).value_or(0);
}

}  // namespace instconf
