// Linux: the checker's own folder is read from /proc/self/exe.
#include "instconf/check/instconf_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "instconf/support/utf8.h"

extern char** environ;

namespace instconf {
namespace {

std::string besideThisProgram(const char* name) {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) == self.size()) return {};
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + name;
}

}  // namespace

InstconfRun runInstconfBeside(const ArgumentList& arguments) {
    InstconfRun run;
    const std::string program = besideThisProgram("instconf");
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        run.failure = "there is no instconf beside the checker to run (" + program + ")";
        return run;
    }
    std::vector<std::string> texts{program};
    for (const WideString& argument : arguments) texts.push_back(encodeText(argument));
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        run.failure = program + " could not be started: " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        run.failure = "instconf was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      ::strsignal(WTERMSIG(status)) + ")";
        return run;
    }
    run.ended = true;
    return run;
}

}  // namespace instconf
