#pragma once

#include <string>
#include <vector>

// Wrappers that run the native program under strace, to stop it or fail one of its system
// calls at a chosen moment: an event that must happen in the middle of a run is made to
// happen there.
namespace instconf::test {

// (Whether strace can run here at all: whyStraceCannotRun() in end_to_end.h.)

// The environment of a run that strace traces: the sanitizers' leak check cannot work
// under ptrace.
std::vector<std::string> withoutLeakCheck();

// strace around a run: it traces only call, and does what injection says to its when-th
// call (a signal, an error).
std::vector<std::string> straceAt(const std::string& call, const std::string& injection);

// A wrapper that runs the program under strace, stopped (SIGSTOP) right after the when-th
// call (on the file at path alone, where one is given), as strace's own log shows; then
// runs the shell command swap, lets the program go on and says how it ended ("status N").
std::vector<std::string> stoppedAfter(const std::string& call, int when, const std::string& swap,
                                      const std::string& path = {});

}  // namespace instconf::test
