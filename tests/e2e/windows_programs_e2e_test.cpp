#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end.h"
#include "instconf/support/run_lock.h"

// The writer where Windows programs and build steps meet it: another program that maps the
// script, holds it, or opens each file of its folder for a moment; runs at once; names that
// end in a dot or a space; paths longer than MAX_PATH. Each holds natively too, where the
// situation exists there.
namespace instconf::test {
namespace {

namespace fs = std::filesystem;

class WindowsPrograms : public EndToEnd {
protected:
    bool isWindows() const { return GetParam().name == "windows"; }

    // The test's folder as Wine shows it: drive Z: is the Unix root.
    std::string windowsPath(const std::string& name) const {
        std::string path = "Z:" + (dir() / name).string();
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }

    // instconf.exe (or instconf-check.exe), started by other_program.exe after it has done
    // what action says; wrapper, where given, starts it all.
    ProcessResult runBeside(const std::vector<std::string>& action, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& wrapper = {}, bool checker = false) const {
        std::vector<std::string> command = wrapper;
        command.insert(command.end(), {INSTCONF_WINE_RUN, INSTCONF_OTHER_PROGRAM});
        command.insert(command.end(), action.begin(), action.end());
        command.insert(command.end(), {"--", "Z:" + (checker ? GetParam().checker : GetParam().command).back()});
        for (char& c : command.back()) {
            if (c == '/') c = '\\';
        }
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProcessOptions options;
        options.workingDirectory = dir().string();
        return runProcess(command, options);
    }
};
using WindowsProgramsExe = WindowsPrograms;

// A snapshot whose time is a whole second: Windows gives a file's time back in steps of
// 100 ns, and under Wine the rest of a Unix time is lost when it is given back.
Snapshot snapshotInWholeSeconds(const Snapshot& taken, const fs::path& path) {
    Snapshot before = taken;
    before.modified = std::chrono::floor<std::chrono::seconds>(taken.modified);
    fs::last_write_time(path, before.modified);
    return before;
}

std::string versionDocumentOf(const std::string& value) {
    return appConfig(R"(<item name="ns_app_version" value=")" + value + "\"/>");
}

// Another program maps the script. Windows refuses to cut a mapped file, as it refuses
// "type new > script"; it lets it grow.
TEST_P(WindowsProgramsExe, AMappedScriptGrowsOrStaysAsItWas) {
    // Only for instconf.exe: a Unix mapping does not keep a file from being cut.
    const std::string script = "VIProductVersion \"PRODUCT_VERSION_VALUE\" ; and a tail that stays where it is\r\n";
    const std::string longer(200, 'v');

    write("shrinks.xml", versionDocumentOf("1.0"));
    write("setup.nsi", script);
    const Snapshot before = snapshotInWholeSeconds(snapshot("setup.nsi"), file("setup.nsi"));
    EXPECT_EQ(runBeside({"map", "setup.nsi"}, {"-nsconfig", "shrinks.xml", "setup.nsi"}).exitCode, 0);
    expectUntouched(before);

    write("grows.xml", versionDocumentOf(longer));
    EXPECT_EQ(runBeside({"map", "setup.nsi"}, {"-nsconfig", "grows.xml", "setup.nsi"}).exitCode, 0);
    EXPECT_EQ(read("setup.nsi"), "VIProductVersion \"" + longer + "\" ; and a tail that stays where it is\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"grows.xml", "setup.nsi", "shrinks.xml"}));
}

// Build steps that fill one script at once, each with its own document: every result is
// one complete run after the other. Each document's value brings the placeholder back after
// its own tag, so that the script ends with every run's tag exactly once.
void expectOneRunAfterTheOther(const std::string& content, const std::vector<std::string>& tags) {
    const std::string start = "VIProductVersion \"";
    const std::string end = "PRODUCT_VERSION_VALUE\"\r\n";
    ASSERT_EQ(content.compare(0, start.size(), start), 0) << content;
    ASSERT_GE(content.size(), start.size() + end.size()) << content;
    ASSERT_EQ(content.compare(content.size() - end.size(), end.size(), end), 0) << content;
    std::multiset<std::string> found;
    const std::string middle = content.substr(start.size(), content.size() - start.size() - end.size());
    for (std::size_t at = 0; at < middle.size();) {
        const std::size_t space = middle.find(' ', at);
        ASSERT_NE(space, std::string::npos) << content;
        found.insert(middle.substr(at, space - at));
        at = space + 1;
    }
    EXPECT_EQ(found, std::multiset<std::string>(tags.begin(), tags.end())) << content;
}

TEST_P(WindowsPrograms, RunsAtOnceEndAsOneAfterTheOther) {
    for (const int runs : {2, 8}) {
        std::vector<std::string> tags;
        for (int i = 0; i < runs; ++i) {
            tags.push_back("run" + std::to_string(i));
            write(tags.back() + ".xml", versionDocumentOf(tags.back() + " PRODUCT_VERSION_VALUE"));
        }
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
            write("setup.nsi", versionScript);
            std::vector<std::thread> threads;
            for (const std::string& tag : tags) {
                threads.emplace_back([&, tag] { run({"-nsconfig", tag + ".xml", "setup.nsi"}); });
            }
            for (std::thread& thread : threads) thread.join();
            expectOneRunAfterTheOther(*read("setup.nsi"), tags);
            ASSERT_FALSE(leavesTemporaries(dir()));
        }
    }
}

TEST_P(WindowsProgramsExe, RunsOfBothBuildsAtOnceEndAsOneAfterTheOther) {
    // Only for instconf.exe: instconf.exe beside native instconf.
    write("windows.xml", versionDocumentOf("windows PRODUCT_VERSION_VALUE"));
    write("native.xml", versionDocumentOf("native PRODUCT_VERSION_VALUE"));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write("setup.nsi", versionScript);
        std::thread native([&] {
            ProcessOptions options;
            options.workingDirectory = dir().string();
            runProcess({INSTCONF_NATIVE_BINARY, "-nsconfig", "native.xml", "setup.nsi"}, options);
        });
        run({"-nsconfig", "windows.xml", "setup.nsi"});
        native.join();
        expectOneRunAfterTheOther(*read("setup.nsi"), {"native", "windows"});
        ASSERT_FALSE(leavesTemporaries(dir()));
    }
}

// instconf.exe stopped at each of its closes of the script (strace on the Wine process,
// which holds the script's descriptors), the last one included, after which it used to
// rename; meanwhile a native run starts and is seen waiting (its poll), and an instconf.exe
// of another Wine prefix starts too; then the first goes on. No fill is lost: each run's
// tag is in the script once.
TEST_P(WindowsProgramsExe, ARunStoppedAtEachCloseKeepsNativeRunsAndOtherPrefixesOut) {
    // Only for instconf.exe: instconf.exe beside native instconf and another Wine server.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    const std::string otherPrefix = (fs::path(INSTCONF_WINE_RUN).parent_path() / "wineprefix-other").string();
    struct StopOtherServer {
        std::string prefix;
        ~StopOtherServer() { runProcess({"env", "WINEPREFIX=" + prefix, INSTCONF_WINE_RUN, "--stop"}); }
    } stopOtherServer{otherPrefix};
    for (const char* tag : {"exe", "native", "other"}) {
        write(std::string(tag) + ".xml", versionDocumentOf(std::string(tag) + " PRODUCT_VERSION_VALUE"));
    }
    const std::string untilSeen = "for i in $(seq 3000); do grep -aq ";
    bool stopped = true;
    for (int close = 1; stopped; ++close) {
        SCOPED_TRACE("stopped at close " + std::to_string(close));
        write("setup.nsi", versionScript);
        ProcessOptions options;
        options.workingDirectory = dir().string();
        const ProcessResult result = runProcess(
            {"sh", "-c",
             "strace -f -qq -o a.log -e trace=close -e inject=close:signal=SIGSTOP:when=\"$1\" -P \"$PWD/setup.nsi\" "
             "\"$2\" \"$3\" -nsconfig exe.xml setup.nsi & a=$!; " +
                 untilSeen + "'stopped by SIGSTOP' a.log 2>/dev/null && break; kill -0 $a 2>/dev/null || break; "
                 "sleep 0.01; done; "
                 "stopped=$(grep -a 'stopped by SIGSTOP' a.log | cut -d' ' -f1 | head -n 1); "
                 "strace -qq -o n.log -e trace=poll \"$4\" -nsconfig native.xml setup.nsi & n=$!; "
                 "WINEPREFIX=\"$5\" \"$2\" \"$3\" -nsconfig other.xml setup.nsi & b=$!; " +
                 untilSeen + "poll n.log 2>/dev/null && break; kill -0 $n 2>/dev/null || break; sleep 0.01; done; "
                 "[ -n \"$stopped\" ] && kill -CONT \"$stopped\"; wait $a; wait $n; wait $b; "
                 "echo \"stopped ${stopped:-never}\"; rm -f a.log n.log",
             "sh", std::to_string(close), GetParam().command[0], GetParam().command[1], INSTCONF_NATIVE_BINARY, otherPrefix},
            options);
        stopped = result.output.find("stopped never") == std::string::npos;
        expectOneRunAfterTheOther(*read("setup.nsi"), {"exe", "native", "other"});
        ASSERT_FALSE(leavesTemporaries(dir()));
        ASSERT_LT(close, 50) << result.output;
    }
}

// The real name ends in a dot or a space, reached through a link or a \\?\ path: that file
// is filled, and never the one whose name lacks them.
TEST_P(WindowsPrograms, NamesThatEndInADotOrASpaceAreTheFilesWritten) {
    write("config.xml", versionDocument);
    for (const std::string ending : {".", " "}) {
        SCOPED_TRACE("a name that ends in '" + ending + "'");
        const std::string real = "b.nsi" + ending;
        const std::string decoy = "b.nsi";
        const std::vector<std::pair<std::string, std::string>> scripts = {
            {"link.nsi", real},
            {isWindows() ? "\\\\?\\" + windowsPath(real) : real, real},
        };
        for (const auto& [named, written] : scripts) {
            SCOPED_TRACE(named);
            write(real, versionScript);
            write(decoy, versionScript);
            fs::remove(file("link.nsi"));
            fs::create_symlink(real, file("link.nsi"));
            if (isWindows()) {
                // Wine gives the name without its ending: it is not used.
                const ProcessResult checked = check({"config.xml", named});
                EXPECT_NE(checked.output.find(": would be overwritten in place, not replaced by a new file: "
                                              "its name in its folder cannot be found"),
                          std::string::npos)
                    << checked.output;
            }
            EXPECT_EQ(run({"-nsconfig", "config.xml", named}).exitCode, 0);
            EXPECT_EQ(read(written), versionFilled);
            EXPECT_EQ(read(decoy), versionScript) << "the name without its ending was written";
            EXPECT_FALSE(leavesTemporaries(dir()));
        }
        const std::string output = "out.txt" + ending;
        const std::string named = isWindows() ? "\\\\?\\" + windowsPath(output) : output;
        for (const bool exists : {false, true}) {
            SCOPED_TRACE(exists ? "an existing output" : "a new output");
            fs::remove(file(output));
            if (exists) write(output, "old value, longer than the new one");
            write("out.txt", "the other file");
            EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", named}).exitCode, 0);
            EXPECT_EQ(read(output), "3.2.1.0");
            EXPECT_EQ(read("out.txt"), "the other file");
        }
    }
    // A folder whose name ends in a dot.
    fs::create_directory(file("d."));
    fs::create_directory(file("d"));
    write("d./setup.nsi", versionScript);
    write("d/setup.nsi", versionScript);
    const std::string named = isWindows() ? "\\\\?\\" + windowsPath("d.") + "\\setup.nsi" : "d./setup.nsi";
    EXPECT_EQ(run({"-nsconfig", "config.xml", named}).exitCode, 0);
    EXPECT_EQ(read("d./setup.nsi"), versionFilled);
    EXPECT_EQ(read("d/setup.nsi"), versionScript);
}

// Paths of 300 and 1,000 characters, in folders of 200 characters each.
TEST_P(WindowsPrograms, PathsBeyondMaxPathWork) {
    write("config.xml", versionDocumentOf("a version far longer than its placeholder"));
    for (const std::size_t length : {300u, 1000u}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        std::string folder = "long" + std::to_string(length);
        fs::create_directory(file(folder));
        while (folder.size() + 1 + 200 < length - 20) {
            folder += "/" + std::string(200, 'f');
            fs::create_directory(file(folder));
        }
        // Not named .nsi: the checker would rightly say that makensis refuses this version.
        const std::string script = folder + "/" + std::string(length - folder.size() - 1 - 4, 's') + ".txt";
        const std::string output = folder + "/" + std::string(length - folder.size() - 1 - 4, 'o') + ".txt";
        ASSERT_EQ(script.size(), length);
        write(script, versionScript);
        const ProcessResult checked = check({"--verbose", "config.xml", script});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        EXPECT_NE(checked.output.find("instconf would do the whole job"), std::string::npos) << checked.output;
        EXPECT_EQ(run({"-nsconfig", "config.xml", script}).exitCode, 0);
        EXPECT_EQ(read(script), "VIProductVersion \"a version far longer than its placeholder\"\r\n");
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", output}).exitCode, 0);
        EXPECT_EQ(read(output), "a version far longer than its placeholder");
        EXPECT_EQ(run({"-getconfigure", "config.xml", "no_such_setting", output}).exitCode, 0);
        EXPECT_EQ(read(output), "");
        EXPECT_FALSE(leavesTemporaries(file(folder)));
    }
}

// An indexer or a virus scanner opens each file of the folder for a moment, the temporary
// file too once it can: no run is left unfilled, and no temporary file stays. Holding the
// script for the whole run makes every rename fail, whatever the moment.
TEST_P(WindowsProgramsExe, ProgramsThatOpenEachFileForAMomentAreWaitedOut) {
    // Only for instconf.exe: Unix programs share every file: nothing keeps a rename from happening.
    write("config.xml", versionDocument);
    for (const std::string sharing : {"rw", "rwd"}) {
        SCOPED_TRACE("shared: " + sharing);
        for (const std::string action : {"hold", "scan"}) {
            const int runs = action == "hold" ? 1 : 40;
            for (int i = 0; i < runs; ++i) {
                write("setup.nsi", versionScript);
                const std::string target = action == "hold" ? "setup.nsi" : windowsPath("");
                EXPECT_EQ(runBeside({action, sharing, target}, {"-nsconfig", "config.xml", "setup.nsi"}).exitCode, 0);
                ASSERT_EQ(read("setup.nsi"), versionFilled) << action << ", run " << i;
                ASSERT_FALSE(leavesTemporaries(dir())) << action << ", run " << i;
            }
        }
    }
}

// A program that opens the script or the document for a moment without sharing writing,
// reading or anything is waited out, at the check that each is readable as at the
// writer's own open. The holder lets go on the test's signal, once the run has tried to
// open the held file again and again: every attempt is an open of the Unix file, which
// inotify shows, and a few of them are far from the bound of the waiting. (Held beyond the
// bound, the script stays as it was: RawCommandLine.FileHeldOpenByAnotherProgram.)
// A document that another program serves once through a named pipe, as a generator does, is
// read from that one connection: asking whether it is readable takes none.
TEST_P(WindowsProgramsExe, ADocumentFromANamedPipeIsRead) {
    // Only for instconf.exe: the native build's pipes are Unix ones, tested natively.
    write("served.xml", versionDocument);
    const std::string pipe = "\\\\.\\pipe\\instconf-test-" + std::to_string(getpid());
    const ProcessResult query =
        runBeside({"serve", pipe, "served.xml"}, {"-getconfigure", pipe, "ns_app_version", "version.txt"});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_EQ(read("version.txt"), "3.2.1.0");
    write("setup.nsi", versionScript);
    const ProcessResult fill = runBeside({"serve", pipe, "served.xml"}, {"-nsconfig", pipe, "setup.nsi"});
    EXPECT_EQ(fill.exitCode, 0) << fill.output;
    EXPECT_EQ(read("setup.nsi"), versionFilled);
}

// instconf-check --run with a document that another program serves once through a named
// pipe: the checker reads it once and serves the same bytes to instconf.exe through a pipe
// of its own, and the report names only the user's pipe. A server that takes the checker's
// connection and never writes is given up after the checker's wait and named.
TEST_P(WindowsProgramsExe, TheCheckerServesAPipedDocumentOnceAndNamesASilentOne) {
    // Only for instconf.exe: the native build's pipes are Unix ones (CheckRunNative).
    write("served.xml", versionDocument);
    const std::string pipe = "\\\\.\\pipe\\instconf-test-" + std::to_string(getpid());
    const struct {
        std::vector<std::string> action;
        std::vector<std::string> arguments;
        int exitCode;
        std::string said;
        const char* script;  // at the end
        const char* output;
    } cases[] = {
        {{"serve", pipe, "served.xml"}, {"--verbose", "--run", "-nsconfig", pipe, "setup.nsi"}, 0,
         "setup.nsi: instconf ran, and the file holds exactly what was expected", versionFilled, "old"},
        {{"serve", pipe, "served.xml"}, {"--verbose", "--run", "-getconfigure", pipe, "ns_app_version", "out.txt"}, 0,
         "out.txt: instconf ran, and the file holds exactly what was expected", versionScript, "3.2.1.0"},
        {{"mute", pipe}, {"--run", "-nsconfig", pipe, "setup.nsi"}, 1,
         pipe + ": error: cannot be read: its writer wrote nothing for 10 seconds, and instconf would wait for it for ever",
         versionScript, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        write("setup.nsi", versionScript);
        write("out.txt", "old");
        const ProcessResult result = runBeside(c.action, c.arguments, {}, true);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("instconf-check-"), std::string::npos) << result.output;  // its own pipe
        EXPECT_EQ(read("setup.nsi"), c.script);
        EXPECT_EQ(read("out.txt"), c.output);
    }
}

// The opens that the inotify watch reports, until there are wanted or the run has ended
// (looked at once a second: a run that gave up at once ends the wait).
int opensSeen(int watch, int wanted, const std::atomic<bool>& ended) {
    int opens = 0;
    while (opens < wanted) {
        pollfd ready{watch, POLLIN, 0};
        const int count = ::poll(&ready, 1, 1000);
        if (count < 0 || (count == 0 && ended)) break;
        if (count == 0) continue;
        alignas(inotify_event) char events[4096];
        const ssize_t length = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if ((event->mask & IN_OPEN) != 0) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

TEST_P(WindowsProgramsExe, AProgramThatDoesNotShareIsWaitedOut) {
    // Only for instconf.exe: Unix programs share every file.
    const struct {
        const char* held;
        const char* sharing;
    } cases[] = {{"setup.nsi", "r"}, {"setup.nsi", "w"}, {"setup.nsi", "-"}, {"config.xml", "w"}, {"config.xml", "-"}};  // "-": none
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, shared: '" + c.sharing + "'");
        write("config.xml", versionDocument);
        write("setup.nsi", versionScript);
        fs::remove(file("release"));
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, file(c.held).c_str(), IN_OPEN), 0);
        ProcessResult result;
        std::atomic<bool> ended{false};
        std::thread held([&] {
            result = runBeside({"hold", c.sharing, c.held, "release"}, {"-nsconfig", "config.xml", "setup.nsi"});
            ended = true;
        });
        // The holder's open comes first; then the run's attempts.
        constexpr int opensOfARetry = 6;
        const int opens = opensSeen(watch, opensOfARetry, ended);
        write("release", "");
        held.join();
        ::close(watch);
        EXPECT_GE(opens, opensOfARetry);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(read("setup.nsi"), versionFilled);
        EXPECT_FALSE(leavesTemporaries(dir()));
    }
}

// Another program holds a mutex, or an event, of the name that instconf.exe's runs of a
// file take turns by, while a run holds the script's lock (a native one: here its byte,
// locked as a native run locks it). The run waits some ten seconds for the mutex, not at
// all for the event, and leaves the script as it was; instconf-check --run names the
// object. With no run holding the script, no turn is asked for, and the run fills.
TEST_P(WindowsProgramsExe, AnObjectOfTheRunsNameThatAnotherProgramHoldsIsNamed) {
    // Only for instconf.exe: the object is Windows's.
    const std::vector<std::string> runByteHeld = {
        "python3", "-c",
        "import fcntl, struct, subprocess, sys\n"
        "script = open('setup.nsi', 'r+')\n"
        "F_OFD_SETLK = 37\n"
        "fcntl.fcntl(script, F_OFD_SETLK, struct.pack('hhqqi', fcntl.F_WRLCK, 0, " + std::to_string(runLockByte) +
            ", 1, 0))\n"
        "sys.exit(subprocess.call(sys.argv[1:]))\n"};
    for (const std::string kind : {"mutex", "event"}) {
        SCOPED_TRACE(kind);
        write("config.xml", versionDocument);
        write("setup.nsi", versionScript);
        const std::vector<std::string> squat = {"squat", kind, "setup.nsi"};
        EXPECT_EQ(runBeside(squat, {"-nsconfig", "config.xml", "setup.nsi"}, runByteHeld).exitCode, 0);
        EXPECT_EQ(read("setup.nsi"), versionScript);
        const ProcessResult checked = runBeside(squat, {"--run", "-nsconfig", "config.xml", "setup.nsi"}, runByteHeld, true);
        EXPECT_EQ(checked.exitCode, 1) << checked.output;
        EXPECT_NE(checked.output.find((kind == "mutex" ? "has held the mutex " : "an object named ") +
                                      std::string(runTurnNamePrefix)),
                  std::string::npos)
            << checked.output;
        EXPECT_EQ(read("setup.nsi"), versionScript);
        EXPECT_EQ(runBeside(squat, {"-nsconfig", "config.xml", "setup.nsi"}).exitCode, 0);
        EXPECT_EQ(read("setup.nsi"), versionFilled);
    }
}

// A script held without sharing, and let go after as many of the checker's attempts to
// open it as the test counts (a hundred and one in each of its waits, each as long as one
// open of instconf's): let go within its three waits, instconf-check --run waits it out,
// instconf fills it, and the run passes; let go just after them, the check says why it
// could not read it, never with an empty reason.
TEST_P(WindowsProgramsExe, TheCheckerWaitsOutAHolderLongerThanInstconfWouldAndSaysWhy) {
    // Only for instconf.exe: Unix programs share every file.
    const struct {
        int waits;  // of the checker's, before the holder lets go
        std::vector<std::string> arguments;
        int exitCode;
        const char* script;  // at the end
        const char* said;
    } cases[] = {
        {2, {"--verbose", "--run", "-nsconfig", "config.xml", "setup.nsi"}, 0, versionFilled, "instconf did the whole job"},
        {3, {"config.xml", "setup.nsi"}, 1, versionScript, "setup.nsi: cannot be read: another program held it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.waits) + " waits");
        write("config.xml", versionDocument);
        write("setup.nsi", versionScript);
        fs::remove(file("release"));
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, file("setup.nsi").c_str(), IN_OPEN), 0);
        ProcessResult result;
        std::atomic<bool> ended{false};
        std::thread held([&] {
            result = runBeside({"hold", "-", "setup.nsi", "release"}, c.arguments, {}, true);
            ended = true;
        });
        const int wanted = 1 + c.waits * 101;  // the holder's own open first
        const int opens = opensSeen(watch, wanted, ended);
        write("release", "");
        held.join();
        ::close(watch);
        EXPECT_EQ(opens, wanted);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(causes(result.output).find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("cannot be read:  [IC"), std::string::npos) << result.output;
        EXPECT_EQ(read("setup.nsi"), c.script);
    }
}

// Under a file-size limit below the script's size and plain wine, which leaves SIGXFSZ at
// its default (the tests' runner ignores it): a write past the limit ends a Windows program.
// The checker keeps no script-sized file of its own, so it lives to say that instconf left
// the script as it was.
TEST_P(WindowsProgramsExe, TheCheckerOutlivesAFileSizeLimitUnderPlainWine) {
    // Only for instconf.exe: the native checker ignores the signal.
    std::string script = versionScript;
    while (script.size() < 16 * 1024) script += "; a line that makes the script larger than the limit\r\n";
    write("config.xml", versionDocument);
    write("setup.nsi", script);
    std::string runner = *read(INSTCONF_WINE_RUN);
    const std::string trap = "trap '' XFSZ\n";
    const std::size_t at = runner.find(trap);
    ASSERT_NE(at, std::string::npos) << runner;
    write("plain-wine-run", runner.erase(at, trap.size()));
    ProcessOptions options;
    options.workingDirectory = dir().string();
    options.fileSizeLimit = 4096;
    const ProcessResult result =
        runProcess({"sh", file("plain-wine-run").string(), GetParam().checker.back(), "--verbose", "--run", "-nsconfig",
                    "config.xml", "setup.nsi"},
                   options);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("instconf left something undone"), std::string::npos) << result.output;
    EXPECT_EQ(read("setup.nsi"), script);
}

// A fill that grows beyond a file-size limit writes nothing: the bytes and the time stay,
// so that make and instconf_fill() see no change.
TEST_P(WindowsPrograms, AFillBeyondAFileSizeLimitLeavesTheTimeAlone) {
    std::string script;
    while (script.size() < 64 * 1024) script += versionScript;
    write("config.xml", versionDocumentOf(std::string(100, 'v')));
    write("setup.nsi", script);
    const Snapshot before = snapshotInWholeSeconds(snapshot("setup.nsi"), file("setup.nsi"));
    ProcessOptions limited;
    limited.fileSizeLimit = 64 * 1024 + 1024;
    EXPECT_EQ(run({"-nsconfig", "config.xml", "setup.nsi"}, limited).exitCode, 0);
    expectUntouched(before);
}

INSTANTIATE_TEST_SUITE_P(, WindowsPrograms, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, WindowsProgramsExe, ::testing::ValuesIn(windowsBinaries()), binaryName);

}  // namespace
}  // namespace instconf::test
