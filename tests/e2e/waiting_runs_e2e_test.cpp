// A run that waits for the run before it, and what a neighbour does to the name meanwhile.
#include <filesystem>

#include "end_to_end.h"
#include "instconf/support/temporary_name.h"
#include "strace.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using WaitingRunNative = EndToEnd;

// The run before holds the lock, stopped at its flush; the run under test opens the same
// name and waits for that lock (strace sees it poll); then the name is turned into
// something else, and the run before goes on. A link or a pipe put at the name is never
// followed, by either run: the run before ends with the file it holds, the waiting one
// stops. A newer regular file under the name is filled by both, one after the other.
TEST_P(WaitingRunNative, ANameTurnedIntoALinkMeanwhileIsNeverFollowed) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("before.xml", appConfig("<item name=\"ns_app_version\" value=\"before PRODUCT_VERSION_VALUE\"/>"));
    write("config.xml", versionDocument);
    const std::vector<std::string> fill = {"-nsconfig", "config.xml", "script.nsi"};
    const std::vector<std::string> query = {"-getconfigure", "config.xml", "ns_app_version", "script.nsi"};
    const struct {
        const char* what;
        std::vector<std::string> arguments;  // the run before has before.xml in place of config.xml
        const char* swap;
        const char* scriptNow;  // null: the link or the pipe, as the swap left it
        const char* oldNow;     // what script.old holds at the end, where the swap made it
    } cases[] = {
        {"-nsconfig, a link", fill, "mv script.nsi script.old; ln -s victim.txt script.nsi", nullptr,
         "v=before PRODUCT_VERSION_VALUE\n"},
        {"-getconfigure, a link", query, "mv script.nsi script.old; ln -s victim.txt script.nsi", nullptr,
         "before PRODUCT_VERSION_VALUE"},
        {"-getconfigure, a pipe with a reader", query,
         "mv script.nsi script.old; mkfifo script.nsi; cat script.nsi > got.txt & reader=$!", nullptr,
         "before PRODUCT_VERSION_VALUE"},
        {"-nsconfig, a newer file", fill, "mv newer.nsi script.nsi", "the newer script, v=before 3.2.1.0\n", nullptr},
        {"-getconfigure, a newer file", query, "mv newer.nsi script.nsi", "3.2.1.0", nullptr},
    };
    const std::string untilSeen = "for i in $(seq 3000); do grep -q ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"script.nsi", "script.old", "got.txt"}) fs::remove(file(name));
        write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
        write("victim.txt", "the victim's PRODUCT_VERSION_VALUE\n");
        write("newer.nsi", "the newer script, v=PRODUCT_VERSION_VALUE\n");
        std::string before;
        for (const std::string& argument : c.arguments) before += " " + (argument == "config.xml" ? "before.xml" : argument);
        ProcessOptions options;
        options.timeoutSeconds = 60;
        options.wrapper = withoutLeakCheck();
        options.wrapper.insert(options.wrapper.end(), {
            "sh", "-c",
            "strace -qq -o before.log -e trace=fsync -e inject=fsync:signal=SIGSTOP:when=1 \"$1\"" + before +
                " >/dev/null 2>&1 & before=$!; " +
                untilSeen + "'stopped by SIGSTOP' before.log 2>/dev/null && break; sleep 0.01; done; "
                "strace -qq -o waiting.log -e trace=poll \"$@\" >/dev/null 2>&1 & waiting=$!; " +
                untilSeen + "poll waiting.log 2>/dev/null && break; sleep 0.01; done; " + c.swap + "; "
                "kill -CONT $(pgrep -P $before); wait $before; echo \"before $?\"; wait $waiting; echo \"status $?\"; "
                // A reader still waiting gets the end of the pipe: what it read is in got.txt.
                "if test -n \"$reader\"; then : 3<>script.nsi; wait $reader; fi; rm -f before.log waiting.log",
            "sh"});
        const ProcessResult result = run(c.arguments, options);
        EXPECT_NE(result.output.find("before 0\nstatus 0\n"), std::string::npos) << result.output;
        EXPECT_EQ(read("victim.txt"), "the victim's PRODUCT_VERSION_VALUE\n");
        if (c.scriptNow != nullptr) {
            EXPECT_EQ(read("script.nsi"), c.scriptNow);
        } else {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file("script.nsi"))));
        }
        if (c.oldNow != nullptr) {
            EXPECT_EQ(read("script.old"), c.oldNow);
        }
        if (fs::exists(file("got.txt"))) {
            EXPECT_EQ(read("got.txt"), "") << "the pipe's reader got a value";
        }
        for (const std::string& entry : entries()) EXPECT_FALSE(isTemporaryName(fromFsPath(entry))) << entry;
    }
}

// The same swap between the open and the lock, with no run before (strace stops the run at
// its lock, the first fcntl on the file after those that clear the flag of a script's first
// open): the link is never followed, and the run stops with the old file as it was.
TEST_P(WaitingRunNative, ANameTurnedIntoALinkBeforeTheLockIsNeverFollowed) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionDocument);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int lock;  // which fcntl on the file takes the lock
        const char* old;
    } cases[] = {
        {"-nsconfig", {"-nsconfig", "config.xml", "script.nsi"}, 3, "v=PRODUCT_VERSION_VALUE\n"},
        {"-getconfigure", {"-getconfigure", "config.xml", "ns_app_version", "script.nsi"}, 1, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"script.nsi", "script.old"}) fs::remove(file(name));
        write("script.nsi", c.old);
        write("victim.txt", "the victim's PRODUCT_VERSION_VALUE\n");
        ProcessOptions options;
        options.wrapper = stoppedAfter("fcntl", c.lock, "mv script.nsi script.old; ln -s victim.txt script.nsi",
                                       file("script.nsi").string());
        const ProcessResult result = run(c.arguments, options);
        EXPECT_NE(result.output.find("status 0\n"), std::string::npos) << result.output;
        EXPECT_EQ(read("victim.txt"), "the victim's PRODUCT_VERSION_VALUE\n");
        EXPECT_TRUE(fs::is_symlink(file("script.nsi")));
        EXPECT_EQ(read("script.old"), c.old);
        for (const std::string& entry : entries()) EXPECT_FALSE(isTemporaryName(fromFsPath(entry))) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(, WaitingRunNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
