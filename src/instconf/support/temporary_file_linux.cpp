#include "instconf/support/temporary_file_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "instconf/support/temporary_name.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// A named temporary file, and an output that the run made, are removed when a terminating
// signal ends the run, where the program's main asked for that. The handler may only use
// what it finds ready: the folders and names of fixed size. The program has one thread, so
// one of each is all there is.
bool removedOnSignals = false;
int cleanupFolder = -1;
char cleanupName[32];
int createdFolder = -1;
char createdName[NAME_MAX + 1];
dev_t createdDevice = 0;
ino_t createdInode = 0;

void removeTemporaryAndDie(int signalNumber) {
    if (cleanupName[0] != '\0') ::unlinkat(cleanupFolder, cleanupName, 0);
    struct stat named;
    if (createdName[0] != '\0' && ::fstatat(createdFolder, createdName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == createdDevice && named.st_ino == createdInode) {
        ::unlinkat(createdFolder, createdName, 0);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeOnSignal(int folder, const std::string& name) {
    if (!removedOnSignals) return;
    cleanupFolder = folder;
    std::snprintf(cleanupName, sizeof cleanupName, "%s", name.c_str());
}

// A file of a short, fresh name in folder, created exclusively: nothing planted at the
// name is followed.
int createNamed(int folder, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(freshTemporaryName());
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            removeOnSignal(folder, name);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

}  // namespace

void removeTemporaryFilesOnSignals() {
    removedOnSignals = true;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    for (const int signalNumber : terminatingSignals) {
        struct sigaction previous;
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
}

void forgetTemporary() {
    if (removedOnSignals) cleanupName[0] = '\0';
}

void removeCreatedOnSignal(int folder, const std::string& name, const struct stat& file) {
    if (!removedOnSignals || name.size() >= sizeof createdName) return;
    createdName[0] = '\0';  // the handler never sees half of a name
    createdFolder = folder;
    createdDevice = file.st_dev;
    createdInode = file.st_ino;
    std::snprintf(createdName, sizeof createdName, "%s", name.c_str());
}

void keepCreatedOnSignal() {
    if (removedOnSignals) createdName[0] = '\0';
}

int createTemporary(int folder, mode_t mode, std::string& name) {
#ifdef O_TMPFILE
    // An unnamed file is named later through /proc, which a chroot may lack.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
    }
#endif
    return createNamed(folder, mode, name);
}

bool nameTemporary(int fd, int folder, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(freshTemporaryName());
        removeOnSignal(folder, name);
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    forgetTemporary();
    name.clear();
    return false;
}

}  // namespace instconf
