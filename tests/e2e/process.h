#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace instconf::test {

struct ProcessOptions {
    std::vector<std::string> wrapper; // a command that runs the process (setpriv, unshare), or none
    std::string workingDirectory;     // empty: the caller's
    long long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes; -1: none
    long long memoryLimit = -1;       // RLIMIT_AS in bytes; -1: none
    long long signalAfterMicros = -1; // send signalToSend this long after the start; -1: never
    int signalToSend = 9;             // SIGKILL
    bool stdoutWithoutReader = false; // standard output is a pipe whose reader is gone
    unsigned timeoutSeconds = 120;    // a process still running then is a hang: SIGALRM ends it
};

struct ProcessResult {
    int exitCode = -1;    // -1 unless the process exited normally
    int signal = 0;       // the signal that ended it, if one did
    std::string output;   // stdout and stderr together
    double seconds = 0;   // from start to end
};

// Runs command[0] with the rest as its arguments, with every signal at its default
// disposition, waits for it and collects its output.
ProcessResult runProcess(const std::vector<std::string>& command, const ProcessOptions& options = {});

// How a run of command ended and what it wrote, in a few lines for a failure message.
std::string describeRun(const std::vector<std::string>& command, const ProcessResult& result);

// A build of the tool under test, and how to start it.
struct Binary {
    std::string name;                  // "native", "windows"
    std::vector<std::string> command;  // the start of a command line
    std::vector<std::string> checker;  // the same for instconf-check of that build
};

// The native binary, and the Windows one under Wine when this build was given one.
std::vector<Binary> binariesUnderTest();
// The native binary alone, for what only it can meet (Unix pipes and descriptors, strace).
std::vector<Binary> nativeBinary();
// The Windows binary under Wine when this build was given one, else none.
std::vector<Binary> windowsBinaries();

// Test names show the build, not its bytes.
inline void PrintTo(const Binary& binary, std::ostream* out) { *out << binary.name; }

}  // namespace instconf::test
