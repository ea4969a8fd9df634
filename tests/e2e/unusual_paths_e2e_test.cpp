#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using UnusualPaths = EndToEnd;
using UnusualPathsNative = EndToEnd;

// Inputs that never end (/dev/zero), never begin (a pipe nobody writes) or are no file to
// rewrite (a device, the tool's own standard output): each run ends at once, in a small
// memory, with the files as they were.
TEST_P(UnusualPaths, EndlessAndSilentInputsFailAtOnce) {
    const bool native = GetParam().name == "native";
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    write("out.txt", "previous");
    if (native) {
        ASSERT_EQ(mkfifo(file("silent.fifo").c_str(), 0644), 0);
    }
    const Snapshot script = snapshot("setup.nsi");
    const Snapshot output = snapshot("out.txt");
    std::vector<std::vector<std::string>> runs = {
        {"-nsconfig", "/dev/zero", "setup.nsi"},
        {"-getconfigure", "/dev/urandom", "ns_app_version", "out.txt"},
        {"-nsconfig", "config.xml", "/dev/zero"},
        {"-nsconfig", "config.xml", "/dev/urandom"},
    };
    if (native) {
        runs.insert(runs.end(), {
            {"-nsconfig", "silent.fifo", "setup.nsi"},                       // a pipe without a writer
            {"-getconfigure", "silent.fifo", "ns_app_version", "out.txt"},
            {"-nsconfig", "config.xml", "silent.fifo"},
            {"-getconfigure", "config.xml", "ns_app_version", "silent.fifo"},  // ... without a reader
            {"-nsconfig", "config.xml", "/dev/stdout"},                      // the tool's own output
            {"-nsconfig", "config.xml", "/dev/stdin"},
        });
    } else {
        runs.insert(runs.end(), {
            {"-nsconfig", "COM1", "setup.nsi"},
            {"-nsconfig", "aux.txt", "setup.nsi"},  // names the device AUX
            {"-getconfigure", "aux.txt", "ns_app_version", "out.txt"},
            {"-nsconfig", "config.xml", "NUL"},
        });
    }
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        ProcessOptions options;
        options.timeoutSeconds = 30;
#ifndef INSTCONF_SANITIZE  // AddressSanitizer reserves more address space than that
        if (native) options.memoryLimit = 256ll << 20;
#endif
        const ProcessResult result = run(arguments, options);
        EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal;
        EXPECT_EQ(result.output, "");
        expectUntouched(script);
        expectUntouched(output);
    }
    EXPECT_EQ(entries(), native ? (std::vector<std::string>{"config.xml", "out.txt", "setup.nsi", "silent.fifo"})
                                : (std::vector<std::string>{"config.xml", "out.txt", "setup.nsi"}));
}

// A document produced by another program, and a value written to a pipe that is read,
// keep working; a pipe whose reader has gone fails like any write, exit code 0.
TEST_P(UnusualPathsNative, PipesThatAreReadOrWrittenWork) {
    // Not for instconf.exe: Unix pipes and /dev/stdout are no Windows paths.
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    ProcessOptions generated;
    generated.wrapper = {"bash", "-c", "exec \"$0\" \"$1\" <(cat config.xml) \"$2\""};
    EXPECT_EQ(run({"-nsconfig", "setup.nsi"}, generated).exitCode, 0);
    EXPECT_EQ(read("setup.nsi"), versionFilled);

    const ProcessResult read = run({"-getconfigure", "config.xml", "ns_app_version", "/dev/stdout"});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, "3.2.1.0");

    ProcessOptions closed;
    closed.stdoutWithoutReader = true;
    const ProcessResult broken = run({"-getconfigure", "config.xml", "ns_app_version", "/dev/stdout"}, closed);
    EXPECT_EQ(broken.signal, 0);
    EXPECT_EQ(broken.exitCode, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "setup.nsi"}));
}

// A pipe whose writer waits for a reader, given as the script or as the output, is refused
// without a reader's open: the writer still waits, and a reader that opens the pipe
// afterwards gets its data.
TEST_P(UnusualPathsNative, APipeWithAWaitingWriterIsLeftWaiting) {
    // Not for instconf.exe: Unix pipes are no Windows paths.
    write("config.xml", versionDocument);
    const std::vector<std::string> runs[] = {{"-nsconfig", "config.xml", "waiting.fifo"},
                                             {"-getconfigure", "config.xml", "ns_app_version", "waiting.fifo"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        fs::remove(file("waiting.fifo"));
        ASSERT_EQ(mkfifo(file("waiting.fifo").c_str(), 0666), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = open(file("waiting.fifo").c_str(), O_WRONLY);
            _exit(fd >= 0 && ::write(fd, "data", 4) == 4 ? 0 : 1);
        }
        // The kernel says where the writer waits: for a reader, in the pipe's open.
        const fs::path where = "/proc/" + std::to_string(writer) + "/wchan";
        bool waiting = false;
        for (int i = 0; i < 3000 && !waiting; ++i) {
            waiting = readBytes(where) == std::optional<std::string>("wait_for_partner");
            if (!waiting) usleep(10000);
        }
        if (!waiting) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            GTEST_SKIP() << "the kernel does not say where the writer waits (" << where << ")";
        }
        EXPECT_EQ(run(arguments).exitCode, 0);
        const int reader = open(file("waiting.fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);  // reads wait for the data, or end with the writer
        char data[8] = {};
        const ssize_t count = ::read(reader, data, sizeof data);
        close(reader);
        int status = 0;
        waitpid(writer, &status, 0);
        if (!waiting) GTEST_SKIP() << "the kernel does not say where a process waits (/proc/PID/wchan)";
        EXPECT_EQ(std::string(data, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), "data")
            << "the writer was woken, and its data lost";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// The caller's own standard output, named as /dev/stdout or by its name, is written as an
// overwrite with > writes it: in place, so that what the caller writes afterwards lands in
// the same file (a build's log). An -nsconfig script that is the caller's output is refused.
TEST_P(UnusualPathsNative, TheCallersOwnOutputIsWrittenAsAnOverwriteWritesIt) {
    // Not for instconf.exe: /dev/stdout is no Windows path.
    write("config.xml", versionDocument);
    for (const std::string& target : {std::string("/dev/stdout"), std::string("log")}) {
        SCOPED_TRACE(target);
        write("log", "line 1\n");
        write("expected.log", "line 1\n");
        ProcessOptions shell;
        shell.workingDirectory = dir().string();
        const std::string overwritten = target == "log" ? "expected.log" : target;
        ASSERT_EQ(runProcess({"sh", "-c", "exec >>expected.log; echo before; printf 3.2.1.0 >" + overwritten +
                                              "; echo; echo after"},
                             shell)
                      .exitCode,
                  0);
        struct stat before {};
        ASSERT_EQ(stat(file("log").c_str(), &before), 0);
        ProcessOptions appended;
        appended.wrapper = {"sh", "-c", "exec >>log; echo before; \"$@\"; echo; echo after", "sh"};
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", target}, appended).exitCode, 0);
        EXPECT_EQ(read("log"), read("expected.log"));
        struct stat after {};
        ASSERT_EQ(stat(file("log").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the log was replaced";

        write("setup.nsi", versionScript);
        ProcessOptions script;
        script.wrapper = {"sh", "-c", "exec >>setup.nsi; \"$@\"", "sh"};
        EXPECT_EQ(run({"-nsconfig", "config.xml", target == "log" ? "setup.nsi" : target}, script).exitCode, 0);
        EXPECT_EQ(read("setup.nsi"), versionScript);
    }
}

INSTANTIATE_TEST_SUITE_P(, UnusualPaths, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, UnusualPathsNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
