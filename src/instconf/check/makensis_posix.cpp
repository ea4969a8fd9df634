/*
 * Runs makensis as a child process, feeding it a script on standard input, and reports what it
 * printed and whether it stopped with an error. Temporary files stand in for its three standard
 * streams: the input is complete before the child starts, and the output is read only after it has
 * ended, so nothing has to be pumped meanwhile. A failure on the way returns early with the reason
 * in why.
 */
#include "instconf/check/makensis.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "instconf/support/utf8.h"

extern char** environ;

namespace instconf {
namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The child writes through a duplicate of this descriptor and so moves the shared file offset:
// without the rewind, the read would start where makensis stopped writing and find nothing. On a
// read error, text keeps the pieces already appended.
bool readBack(FILE* file, std::string& text) {
    if (std::fflush(file) != 0 || lseek(fileno(file), 0, SEEK_SET) != 0) return false;
    char piece[1 << 16];
    for (ssize_t count; (count = read(fileno(file), piece, sizeof piece)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        text.append(piece, static_cast<std::size_t>(count));
    }
    return true;
}

// Waits for makensis to end; past makensisQuietMilliseconds it says what the check waits
// for. Where the kernel has no pidfd_open (Linux before 5.3) it waits without a word.
int waitSaying(pid_t child, std::size_t inputBytes) {
    const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        int polled = 0;
        // The process descriptor turns readable when the child ends; 0 means the time ran out
        // first. A poll cut short by a signal starts again with the full time.
        while ((polled = poll(&ended, 1, makensisQuietMilliseconds)) < 0 && errno == EINTR) {
        }
        if (polled == 0) std::cerr << waitingForMakensis(inputBytes) << std::flush;
        close(process);
    }
    int status = 0;
    // Needed even when poll has seen the end: this call reaps the child and fetches its status.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

MakensisRun runMakensis(const std::vector<std::string>& arguments, std::string_view input, const WideString& folder) {
    MakensisRun run;
    // Files of no name, so that a large script or output never waits for the other side.
    const File inputFile(std::tmpfile(), std::fclose), output(std::tmpfile(), std::fclose),
        errors(std::tmpfile(), std::fclose);
    if (!inputFile || !output || !errors) {
        run.why = std::string("makensis is not run: no temporary file for its input and output: ") + std::strerror(errno);
        return run;
    }
    // The child shares this offset too: unless it is set back to 0, makensis would begin at the
    // end of the script and read an empty input.
    if ((!input.empty() && std::fwrite(input.data(), 1, input.size(), inputFile.get()) != input.size()) ||
        std::fflush(inputFile.get()) != 0 ||
        lseek(fileno(inputFile.get()), 0, SEEK_SET) != 0) {
        run.why = std::string("makensis is not run: its input cannot be written to a temporary file: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(inputFile.get()), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(output.get()), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(errors.get()), STDERR_FILENO);
    const std::string directory = encodeText(folder);
    // Changes the folder in the child alone; an empty one leaves it in the caller's.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> words = {"makensis"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn
    // returns.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "makensis", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number, so the message is made from spawned, not errno.
    if (spawned != 0) {
        run.why = spawned == ENOENT ? "makensis is not on the PATH"
                                    : std::string("makensis cannot be started: ") + std::strerror(spawned);
        return run;
    }
    const int status = waitSaying(child, input.size());
    if (WIFSIGNALED(status)) {
        run.why = std::string("makensis ended on a signal: ") + strsignal(WTERMSIG(status));
        return run;
    }
    // 127: the shell's word for a program that could not be started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        run.why = "makensis could not be started";
        return run;
    }
    run.ran = readBack(output.get(), run.output) && readBack(errors.get(), run.errors);
    if (!run.ran) run.why = std::string("makensis's output cannot be read back: ") + std::strerror(errno);
    // An exit status of 1, say, still counts as a run: ran is true and stopped is too.
    run.stopped = WEXITSTATUS(status) != 0;
    return run;
}

}  // namespace instconf
