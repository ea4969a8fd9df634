/*
 * Runs a command in a forked child and gathers what it writes through one pipe, then turns its
 * wait status into an exit code or a signal. The child puts its signals, input, directory and
 * limits in order between fork and exec, so the test runner's own stay as they were. The parent
 * reads until end of file or a deadline, and only then reaps the child. The functions at the end
 * build the command prefixes that tests put before their arguments, from paths fixed at compile
 * time.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

namespace instconf::test {

ProcessResult runProcess(const std::vector<std::string>& command, const ProcessOptions& options) {
    std::vector<std::string> words = options.wrapper;
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in words, so words must not change or go away before
    // execvp has used them.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2], brokenFds[2];
    // dup2 does not copy the close-on-exec flag, so the child's standard streams survive exec
    // while the original pipe ends do not.
    if (pipe2(pipeFds, O_CLOEXEC) != 0 || pipe2(brokenFds, O_CLOEXEC) != 0) return {};
    // Closed before the fork, so neither process holds a read end and a write to this pipe fails
    // with SIGPIPE or EPIPE.
    close(brokenFds[0]);
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        dup2(options.stdoutWithoutReader ? brokenFds[1] : pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // What the test runner may have set must not reach the process under test.
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
        // A blocked signal stays blocked across exec, so the mask is emptied as well as the
        // dispositions reset.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        if (options.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.memoryLimit), static_cast<rlim_t>(options.memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        alarm(options.timeoutSeconds);  // survives exec
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent kept a write end open, read would never report end of file.
    close(pipeFds[1]);
    close(brokenFds[1]);
    const auto start = std::chrono::steady_clock::now();
    if (options.signalAfterMicros >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(options.signalAfterMicros));
        // The child has not been waited for yet, so its pid cannot have been reused, even if it
        // has already ended.
        kill(child, options.signalToSend);
    }
    ProcessResult result;
    char buffer[4096];
    // A process that holds SIGALRM back outlives its alarm (a Wine process caught by a signal
    // in the middle of its own exit has been seen to wait for ever): a while after the alarm,
    // SIGKILL ends it, so that a hang fails the test instead of stopping the suite.
    const auto deadline = start + std::chrono::seconds(options.timeoutSeconds + 10);
    for (;;) {
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as a deadline already
        // passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd output{pipeFds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&output, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            kill(child, SIGKILL);
            break;
        }
        const ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeFds[0]);
    int status = 0;
    // Left unretried, an interrupted wait would leave status at 0, which reads as a normal exit
    // with code 0.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string describeRun(const std::vector<std::string>& command, const ProcessResult& result) {
    std::ostringstream text;
    text << "  $";
    for (const std::string& word : command) text << ' ' << word;
    text << "\n  ";
    // Checked first, because exitCode is still -1 after a death by signal.
    if (result.signal != 0) {
        text << "ended by signal " << result.signal;
    } else {
        text << "exit status " << result.exitCode;
    }
    text << " after " << result.seconds << " s";
    // Enough to show what Wine or the program said, not a whole file sent to the output.
    constexpr std::size_t shown = 2000;
    if (result.output.empty()) {
        text << ", no output\n";
    } else {
        text << ", output:\n" << result.output.substr(0, shown) << (result.output.size() > shown ? "[...]\n" : "");
        if (result.output.back() != '\n') text << '\n';
    }
    return text.str();
}

std::vector<Binary> nativeBinary() { return {{"native", {INSTCONF_NATIVE_BINARY}, {INSTCONF_NATIVE_CHECKER}}}; }

std::vector<Binary> windowsBinaries() {
    const std::string windowsExe = INSTCONF_WINDOWS_EXE;
    if (windowsExe.empty()) return {};
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0: the folder is then empty and the
    // bare checker name remains.
    const std::string checker = windowsExe.substr(0, windowsExe.rfind('/') + 1) + "instconf-check.exe";
    return {{"windows", {INSTCONF_WINE_RUN, windowsExe}, {INSTCONF_WINE_RUN, checker}}};
}

std::vector<Binary> binariesUnderTest() {
    std::vector<Binary> binaries = nativeBinary();
    for (Binary& windows : windowsBinaries()) binaries.push_back(std::move(windows));
    return binaries;
}

}  // namespace instconf::test
