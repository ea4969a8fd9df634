#include "instconf/support/temporary_file_posix.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "instconf/support/temporary_name.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// A named temporary file is removed when SIGINT, SIGTERM or SIGHUP ends the run. The
// handler may only use what it finds ready: the directory and a name of fixed size. A
// signal that the caller had ignored stays ignored.
int cleanupDirectory = -1;
char cleanupName[32];
bool cleanupInstalled = false;
struct sigaction previousActions[3];

extern "C" void removeTemporaryAndDie(int signalNumber) {
    if (cleanupName[0] != '\0') ::unlinkat(cleanupDirectory, cleanupName, 0);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeOnSignal(int directory, const std::string& name) {
    cleanupDirectory = directory;
    std::snprintf(cleanupName, sizeof cleanupName, "%s", name.c_str());
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(endingSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndDie;
        ::sigaction(endingSignals[i], &action, nullptr);
    }
}

std::uint32_t salt(int attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(now.tv_nsec) ^
           static_cast<std::uint32_t>(attempt) * 40503u;
}

// A file of a short, fresh name in directory, created exclusively: nothing planted at the
// name is followed.
int createNamed(int directory, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(temporaryName(salt(attempt)));
        const int fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            removeOnSignal(directory, name);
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
    if (!cleanupInstalled) return;
    cleanupInstalled = false;
    for (int i = 0; i < 3; ++i) ::sigaction(endingSignals[i], &previousActions[i], nullptr);
}

int createTemporary(int directory, mode_t mode, std::string& name) {
#ifdef O_TMPFILE
    // An unnamed file is named later through /proc, which a chroot may lack.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
    }
#endif
    return createNamed(directory, mode, name);
}

// Gives an unnamed temporary file a short name, just before it takes the target's place.
bool nameTemporary(int fd, int directory, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = encodeText(temporaryName(salt(attempt)));
        removeOnSignal(directory, name);
        if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    forgetTemporary();
    name.clear();
    return false;
}

}  // namespace instconf
