#pragma once

#include <string>

namespace instconf {

// What one in-process run of a command did: done, or not done and why. The programs
// ignore it (their exit code is 0 whatever happens); a host program, and instconf-check,
// can tell a failure from a success by it.
struct CommandResult {
    enum class Fault {
        none,         // done: the file holds its new content
        arguments,    // not the command's arguments: their number, an empty setting or output name
        document,     // the configuration document is missing, unreadable, broken or not an installer's
        script,       // -nsconfig: the script is missing, or cannot be read (to its end)
        refused,      // the writer may not write the file (a directory, a pipe, no permission)
        writeFailed,  // the writer began and failed (a full disk, a read error): the file is as it was
        memory,       // memory ran out: nothing was written, or the file is as it was
    };

    Fault fault = Fault::none;
    // Why not, in a few words (UTF-8); empty when done.
    std::string reason;

    bool done() const { return fault == Fault::none; }
    explicit operator bool() const { return done(); }
};

}  // namespace instconf
