#pragma once

#include <string>

#include "instconf/app/argument_list.h"

namespace instconf {

// How a run of instconf went, as the system tells it: instconf itself says nothing.
struct InstconfRun {
    bool ended = false;   // it was started and ended by itself (its exit code is always 0)
    std::string failure;  // otherwise why: not found beside the checker, not started, a signal
};

// Runs the instconf program that sits beside this checker (instconf.exe beside
// instconf-check.exe) with arguments, as a child process with the caller's standard streams
// and working folder, and waits for it to end.
InstconfRun runInstconfBeside(const ArgumentList& arguments);

}  // namespace instconf
