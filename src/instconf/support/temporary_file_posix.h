#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

// The writer's temporary files on POSIX systems, made in the target's directory.
namespace instconf {

// The signals that end a run, after which a named temporary file is removed.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A new temporary file in directory, open for reading and writing: unnamed where the
// system allows it (name stays empty), so that a run killed by any signal leaves nothing;
// else under a short fresh name, created exclusively. -1 when none can be made.
int createTemporary(int directory, mode_t mode, std::string& name);

// Gives an unnamed temporary file a short name, just before it takes the target's place.
bool nameTemporary(int fd, int directory, std::string& name);

// The named temporary file is gone (renamed or removed): the signals end the run as before.
void forgetTemporary();

}  // namespace instconf
