// Runs that the system interrupts: a call that a signal interrupts (EINTR) is made again,
// and a run that ends by a signal is reported as one that did not finish.
#include <sys/stat.h>

#include <filesystem>

#include "commands/five_passes.h"
#include "end_to_end.h"
#include "strace.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using InterruptedNative = EndToEnd;

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// The first call of each kind on the script fails with EINTR, as a signal's handler would
// leave it on a file system that lets calls be interrupted (NFS, FUSE): the fill is done
// all the same, in place (a second link) as it grows or shrinks the script, and by rename.
TEST_P(InterruptedNative, AnInterruptedCallIsMadeAgain) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    std::string script;
    while (script.size() < 100000) script += "  WriteRegStr HKLM \"Software\" \"Version\" \"PRODUCT_VERSION_VALUE\"\r\n";
    const struct {
        const char* call;
        bool inPlace;
    } cases[] = {
        {"fsync", true}, {"ftruncate", true}, {"fallocate", true}, {"pwrite64", true}, {"pread64", true},
        {"fsync", false},
    };
    for (const char* version : {"3.2.1.0", "3.2.1.0-build-1234567"}) {
        write("config.xml", appConfig(std::string("<item name=\"ns_app_version\" value=\"") + version + "\"/>"));
        const std::string filled = replaceEvery(script, "PRODUCT_VERSION_VALUE", version);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.call) + (c.inPlace ? ", in place, " : ", by rename, ") + version);
            write("script.nsi", script);
            fs::remove(file("second.nsi"));
            if (c.inPlace) fs::create_hard_link(file("script.nsi"), file("second.nsi"));
            const ino_t before = inodeOf(file("script.nsi"));
            ProcessOptions options;
            options.wrapper = straceAt(c.call, "error=EINTR:when=1");
            // By rename, the first flush is the temporary file's, which has no name yet.
            if (c.inPlace) options.wrapper.insert(options.wrapper.end(), {"-P", file("script.nsi").string()});
            EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
            EXPECT_TRUE(read("script.nsi") == filled) << "the script was not filled";
            EXPECT_EQ(inodeOf(file("script.nsi")) == before, c.inPlace) << "not written the way it is to be";
        }
    }
}

// An instconf that wrote every byte and was then ended by a signal: --run says that it did
// not finish and how it ended, and fails, without a difference that the bytes do not show.
// The checker is a copy beside a stand-in for instconf that runs the real one, then dies.
TEST_P(InterruptedNative, RunThatDiedAfterItsWriteIsReportedAsNotFinished) {
    // Not for instconf.exe: the stand-in is a shell script.
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    fs::create_directory(file("bin"));
    fs::copy_file(GetParam().checker.back(), file("bin/instconf-check"));
    std::string real;
    for (const std::string& word : GetParam().command) real += "'" + word + "' ";
    write("bin/instconf", "#!/bin/sh\n" + real + "\"$@\"\nkill -KILL $$\n");
    fs::permissions(file("bin/instconf"), fs::perms::owner_all);
    ProcessOptions options;
    options.workingDirectory = dir().string();
    const std::vector<std::string> command = {file("bin/instconf-check").string(), "--run", "-nsconfig", "config.xml",
                                              "setup.nsi"};
    const ProcessResult result = runProcess(command, options);
    EXPECT_EQ(result.exitCode, 1) << describeRun(command, result);
    EXPECT_NE(causes(result.output).find("setup.nsi: the file holds what was expected (28 bytes), but instconf did not finish: "
                                 "instconf was ended by signal 9"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("differs"), std::string::npos) << result.output;
    EXPECT_EQ(read("setup.nsi"), versionFilled);
}

INSTANTIATE_TEST_SUITE_P(, InterruptedNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
