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
// signal ends the run. The handler may only use what it finds ready: the folders and names
// of fixed size. A signal that the caller had ignored stays ignored.
constexpr int signalCount = sizeof terminatingSignals / sizeof terminatingSignals[0];
int cleanupFolder = -1;
char cleanupName[32];
int createdFolder = -1;
char createdName[NAME_MAX + 1];
dev_t createdDevice = 0;
ino_t createdInode = 0;
bool cleanupInstalled = false;
struct sigaction previousActions[signalCount];

extern "C" void removeTemporaryAndDie(int signalNumber) {
    if (cleanupName[0] != '\0') ::unlinkat(cleanupFolder, cleanupName, 0);
    struct stat named;
    if (createdName[0] != '\0' && ::fstatat(createdFolder, createdName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == createdDevice && named.st_ino == createdInode) {
        ::unlinkat(createdFolder, createdName, 0);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void installCleanup() {
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    for (int i = 0; i < signalCount; ++i) {
        ::sigaction(terminatingSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndDie;
        ::sigaction(terminatingSignals[i], &action, nullptr);
    }
}

// Once nothing is left to remove, the signals end the run as before.
void uninstallCleanupIfIdle() {
    if (!cleanupInstalled || cleanupName[0] != '\0' || createdName[0] != '\0') return;
    cleanupInstalled = false;
    for (int i = 0; i < signalCount; ++i) ::sigaction(terminatingSignals[i], &previousActions[i], nullptr);
}

void removeOnSignal(int folder, const std::string& name) {
    cleanupFolder = folder;
    std::snprintf(cleanupName, sizeof cleanupName, "%s", name.c_str());
    installCleanup();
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

void forgetTemporary() {
    cleanupName[0] = '\0';
    uninstallCleanupIfIdle();
}

void removeCreatedOnSignal(int folder, const std::string& name, const struct stat& file) {
    if (name.size() >= sizeof createdName) return;
    createdName[0] = '\0';  // the handler never sees half of a name
    createdFolder = folder;
    createdDevice = file.st_dev;
    createdInode = file.st_ino;
    std::snprintf(createdName, sizeof createdName, "%s", name.c_str());
    installCleanup();
}

void keepCreatedOnSignal() {
    createdName[0] = '\0';
    uninstallCleanupIfIdle();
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
