#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

// Linux: how the writer opens its target as an ordinary overwrite would, what it asks of a
// name and its folder before it writes, and the lock that one run holds. The primitives of
// target_file_linux.cpp; every path is the caller's, as UTF-8.
namespace instconf {

// Never a terminal as the controlling one, never inherited, and no wait for a pipe's other end.
constexpr int openFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

bool sameFile(const struct stat& one, const struct stat& other);

// An open of path that waits only as an ordinary overwrite waits: for another program's
// lease on the file to end.
int openAsAnOverwrite(const std::string& path, int flags);
// For writing, and for reading too where that is allowed; create is 0 or O_CREAT.
int openForWriting(const std::string& path, int create);

// The folder that holds the opened file, and the file's name in it: as /proc reports them,
// or, without /proc, the folder of given where its last part names the file itself (not a
// link to it); -1 when neither finds them. A name that /proc reports as gone keeps its
// folder: what that name holds now is looked at there.
int folderOf(int fd, const std::string& given, std::string& name);

// True when the run holds the writer's lock of the opened file, or goes on unlocked as an
// overwrite would (another program's lock covers the lock's byte, or the file system gives
// no locks); waits while another run holds it.
bool lockForThisRun(int fd);

// What name holds now in folder (or AT_FDCWD), opened for reading (O_RDONLY) or for
// writing, and reading where that is allowed, only if it is a regular file and never
// through a link; found tells which file it is. -1 with errno ELOOP for a link, ESPIPE for
// anything else.
int openRegularAt(int folder, const char* name, int access, struct stat& found);

// True where the kernel would refuse file, opened by fd from path, to an open that may
// create (fs.protected_regular, fs.protected_fifos): a file or a pipe of another user in a
// sticky folder that others may write. Fails closed.
bool isPlantedInASharedFolder(int fd, const std::string& path, const struct stat& file);

// The pipe that look (O_PATH) found, opened for writing alone and only if it has a reader.
int openPipeForWriting(int look, const std::string& path, const struct stat& pipe);

// Why a missing file could not be made where path leads (through a link that leads nowhere
// yet, to that link's target); empty when it could.
std::string whyNoFileCanBeMade(const std::string& path);

}  // namespace instconf
