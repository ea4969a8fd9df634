#include <sys/stat.h>

#include <filesystem>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using UnusualPaths = EndToEnd;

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
TEST_P(UnusualPaths, PipesThatAreReadOrWrittenWork) {
    if (GetParam().name != "native") GTEST_SKIP() << "Unix pipes and /dev/stdout are no Windows paths";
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

INSTANTIATE_TEST_SUITE_P(, UnusualPaths, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
