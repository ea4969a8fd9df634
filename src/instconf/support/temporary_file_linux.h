#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <string>

// The writer's temporary files on Linux, made in the target's folder: unnamed where /proc
// can name them later, else under a short name that a signal ending the run removes; and
// the removal of a new output that a signal stops before it is written.
namespace instconf {

// The signals whose default ends a run and that a program can catch: a named temporary
// file is removed when one arrives. (SIGPIPE and SIGXFSZ are ignored by the program.)
constexpr int terminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

// For the programs' main alone, once, before any other thread starts: from now on a
// terminating signal removes the named temporary file and the new output of a write that it
// ends (a signal that the caller had ignored stays ignored). Without it, which is how a host
// program that calls the library has it, the writer sets no handler and keeps no record.
void removeTemporaryFilesOnSignals();

// A new temporary file in folder, open for reading and writing: unnamed where the system
// allows it (name stays empty), so that a run killed by any signal leaves nothing; else
// under a short fresh name, created exclusively. -1 when none can be made.
int createTemporary(int folder, mode_t mode, std::string& name);

// Gives an unnamed temporary file a short name, just before it takes the target's place.
bool nameTemporary(int fd, int folder, std::string& name);

// The named temporary file is gone (renamed or removed): a signal leaves its name alone.
void forgetTemporary();

// A file that the run has made, an output that did not exist before, named name in folder:
// a terminating signal removes it while that name still names file, so that a run stopped
// before its content was written leaves no empty output, which would mean a missing value.
void removeCreatedOnSignal(int folder, const std::string& name, const struct stat& file);
// It has its content, or it is gone: a signal leaves it alone.
void keepCreatedOnSignal();

}  // namespace instconf
