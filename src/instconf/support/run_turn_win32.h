#pragma once

#include <windows.h>

#include <string>

#include "instconf/support/wide_string.h"

// Windows: the runs of instconf.exe on one file ask one at a time whether the lock over its
// run byte is a run's. A named mutex, keyed by the file's volume serial and index
// (Local\instconf-run-SERIAL-INDEX), orders that question; it is held for a moment only.
// "Local\" is the caller's session: a service or a scheduled task in another session asks
// beside the caller's runs, not after them.
namespace instconf {

// The mutex's name for the file that the handle holds; empty when the file's volume and
// index cannot be read.
std::wstring runTurnName(HANDLE file);

class RunTurn {
public:
    // Takes the turn of the file that the handle holds, waiting for it some ten seconds at
    // most. A mutex that the run before left abandoned is taken.
    explicit RunTurn(HANDLE file);
    ~RunTurn();
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;

    bool taken() const { return mutex_ != nullptr; }
    // Why it was not: another program holds the mutex, or made an object of its name that
    // is not a mutex, or one of another user; in a few words, with the name.
    const std::string& refusal() const { return refusal_; }

private:
    HANDLE mutex_ = nullptr;
    std::string refusal_;
};

// Why no run could take the turn of the file at path now, as RunTurn says; empty when one
// could, or when the file cannot be opened to tell.
std::string runTurnObstacle(const WideString& path);

}  // namespace instconf
