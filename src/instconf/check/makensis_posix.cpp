/*
 * Runs makensis as a child process and collects what it prints. The script waits in an unnamed
 * temporary file that becomes the child's standard input, while a pipe carries its output back.
 * The text is returned only after the child has ended with exit status 0, so output cut short by
 * an error is dropped.
 */
#include "instconf/check/makensis.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "instconf/support/utf8.h"

extern char** environ;

namespace instconf {

std::optional<std::string> preprocessWithMakensis(std::string_view script, const WideString& folder) {
    // The script goes in through a file of no name, so that a large one never waits for the
    // output to be read.
    const std::unique_ptr<FILE, int (*)(FILE*)> input(std::tmpfile(), std::fclose);
    // The child reads the descriptor, not the FILE buffer, so the bytes must be flushed. It also
    // shares the file offset, so without the seek it would start at the end and read nothing.
    if (!input || std::fwrite(script.data(), 1, script.size(), input.get()) != script.size() ||
        std::fflush(input.get()) != 0 || lseek(fileno(input.get()), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(input.get()), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string directory = encodeText(folder);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    char* const arguments[] = {const_cast<char*>("makensis"), const_cast<char*>("-NOCD"),
                               const_cast<char*>("-SAFEPPO"), const_cast<char*>("-"), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "makensis", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the loop, or read would never report the
    // end of the output.
    close(output[1]);
    std::string text;
    char piece[1 << 16];
    for (ssize_t count; spawned == 0 && (count = read(output[0], piece, sizeof piece)) != 0;) {
        if (count > 0) text.append(piece, static_cast<std::size_t>(count));
        if (count < 0 && errno != EINTR) break;
    }
    close(output[0]);
    int status = 0;
    if (spawned != 0) return std::nullopt;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace instconf
