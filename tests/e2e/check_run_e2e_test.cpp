// instconf-check --run, which runs the instconf beside it and reads back what landed, and
// --diff, which shows the change and writes nothing.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "end_to_end.h"

extern char** environ;

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using CheckRun = EndToEnd;
using CheckRunNative = EndToEnd;

bool holds(const std::string& output, const std::string& line) { return causes(output).find(line) != std::string::npos; }

// The bundled example filled by a plain run of instconf of the same build, on a copy.
std::string filledExample(const std::function<ProcessResult(const std::vector<std::string>&)>& run,
                          const std::function<std::optional<std::string>(const char*)>& read) {
    run({"-nsconfig", "installer.xml", "reference.nsi"});
    return read("reference.nsi").value_or("");
}

TEST_P(CheckRun, ProvesAnOrdinaryFillAndQuery) {
    write("installer.xml", exampleConfig());
    write("setup.nsi", exampleScript());
    write("reference.nsi", exampleScript());
    const std::string expected = filledExample([this](const auto& a) { return run(a); },
                                               [this](const char* name) { return read(name); });
    ASSERT_NE(expected, exampleScript());

    const ProcessResult fill = check({"--verbose", "--run", "-nsconfig", "installer.xml", "setup.nsi"});
    EXPECT_EQ(fill.exitCode, 0) << fill.output;
    EXPECT_TRUE(holds(fill.output, "instconf would do the whole job\nsetup.nsi: instconf ran, and the file holds "
                                   "exactly what was expected (" + std::to_string(expected.size()) + " bytes)\n"))
        << fill.output;
    EXPECT_EQ(read("setup.nsi"), expected);

    const ProcessResult query = check({"--verbose", "--run", "-getconfigure", "installer.xml", "ns_app_legal", "legal.txt"});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_TRUE(holds(query.output, "instconf did the whole job\n")) << query.output;
    EXPECT_EQ(read("legal.txt"), "\xC2\xA9 2026 Northwind Software GmbH. Alle Rechte vorbehalten. "
                                 "\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xE2\x9C\x93");
}

// A byte that is not UTF-8 lands as it was in a script of bytes, which is no fault; in a
// UTF-16 script it becomes U+FFFD, and makensis stops at it in an NSIS script.
TEST_P(CheckRun, AStrayByteLandsAsItWasInAScriptOfBytes) {
    write("config.xml", appConfig("<item name=\"ns_app_legal\" value=\"\xA9 2026\"/>"));
    const std::string utf16le = "\xFF\xFE" + utf16(u"l=PRODUCT_LEGAL_VALUE", false);
    const struct {
        const char* name;
        std::string script, filled;
        int status;
        std::string line;
    } cases[] = {
        {"notes.txt", "legal=PRODUCT_LEGAL_VALUE\n", "legal=\xA9 2026\n", 0,
         "ns_app_legal holds bytes that are not UTF-8 (A9), which instconf passes on as they are: they land as written\n"},
        {"notes16.txt", utf16le, "\xFF\xFE" + utf16(u"l=\uFFFD 2026", false), 1,
         "ns_app_legal holds bytes that are not UTF-8 (A9): instconf writes each into a UTF-16 script as U+FFFD"},
        {"setup.nsi", "Name \"PRODUCT_LEGAL_VALUE\"\nOutFile out.exe\nSection\nSectionEnd\n",
         "Name \"\xA9 2026\"\nOutFile out.exe\nSection\nSectionEnd\n", 1,
         "and makensis stops at a line that is not UTF-8 (\"Bad text encoding\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.script);
        const ProcessResult result = check({"--verbose", "--run", "-nsconfig", "config.xml", c.name});
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_TRUE(holds(result.output, c.line)) << result.output;
        EXPECT_TRUE(holds(result.output, "the file holds exactly what was expected")) << result.output;
        EXPECT_EQ(read(c.name), c.filled);
    }
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) return;
    const ProcessResult makensis = runProcess({"makensis", "-V1", file("setup.nsi").string()});
    EXPECT_NE(makensis.exitCode, 0) << makensis.output;
    EXPECT_TRUE(holds(makensis.output, "Bad text encoding")) << makensis.output;
}

// instconf gets each argument as it was given: on Windows through a command line, quoted.
TEST_P(CheckRun, PassesArgumentsWithSpacesAndBackslashesOn) {
    fs::create_directory(file("a folder"));
    write("a folder/the config.xml", versionDocument);
    write("a folder/the setup.nsi", versionScript);
    const std::string separator = GetParam().name == "native" ? "/" : "\\";
    const ProcessResult result =
        check({"--verbose", "--run", "-nsconfig", "a folder" + separator + "the config.xml", "a folder" + separator + "the setup.nsi"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(read("a folder/the setup.nsi"), versionFilled);
    // A name with quotes, a backslash before one and one at its end.
    const std::string name = "a \"quoted\\\" name\\";
    write("a folder/the config.xml", appConfig("<item name='" + name + "' value='3.2.1.0'/>"));
    const ProcessResult query = check({"--verbose", "--run", "-getconfigure", "a folder/the config.xml", name, "v.txt"});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_EQ(read("v.txt"), "3.2.1.0");
}

// A plain check that fails still runs instconf, whose result then shows; a document that
// cannot be read runs nothing.
TEST_P(CheckRun, FailsWhereThePlainCheckFails) {
    write("config.xml", appConfig(R"(<item name="ns_app_version" value="3.2.1.0"/>)"));
    write("setup.nsi", "v=PRODUCT_VERSION_VALUE n=PRODUCT_DISPLAY_NAME_VALUE\n");
    const ProcessResult partly = check({"--verbose", "--run", "-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(partly.exitCode, 1) << partly.output;
    EXPECT_TRUE(holds(partly.output, "setup.nsi:1: would remain after the fill: PRODUCT_DISPLAY_NAME_VALUE\n"));
    EXPECT_TRUE(holds(partly.output, "setup.nsi: instconf ran, and the file holds exactly what was expected (39 bytes)\n"
                                     "instconf wrote what was expected, which leaves undone what is said above\n"))
        << partly.output;
    EXPECT_EQ(read("setup.nsi"), "v=3.2.1.0 n=PRODUCT_DISPLAY_NAME_VALUE\n");

    write("setup.nsi", versionScript);
    const ProcessResult missing = check({"--verbose", "--run", "-nsconfig", "missing.xml", "setup.nsi"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_TRUE(holds(missing.output, "setup.nsi: instconf is not run: it would change nothing")) << missing.output;
    EXPECT_EQ(read("setup.nsi"), versionScript);
}

// The checker copied into a folder of its own, with what the test puts beside it there.
std::vector<std::string> checkerIn(const fs::path& folder, const std::vector<std::string>& checker) {
    fs::create_directory(folder);
    const fs::path copy = folder / fs::path(checker.back()).filename();
    fs::copy_file(checker.back(), copy);
    std::vector<std::string> command = checker;
    command.back() = copy.string();
    return command;
}

// Without an instconf beside it, --run runs nothing and says so.
TEST_P(CheckRun, NeedsTheInstconfBesideIt) {
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    std::vector<std::string> command = checkerIn(file("lonely"), GetParam().checker);
    command.insert(command.end(), {"--run", "-nsconfig", "config.xml", "setup.nsi"});
    ProcessOptions options;
    options.workingDirectory = dir().string();
    const ProcessResult result = runProcess(command, options);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(holds(result.output, "setup.nsi: there is no instconf")) << result.output;
    EXPECT_TRUE(holds(result.output, " beside the checker to run (")) << result.output;
    EXPECT_EQ(read("setup.nsi"), versionScript);
}

// A document that a generator serves once, through <(...) or a FIFO whose writer waits for
// its reader: the checker reads it once and serves the same bytes to the instconf it runs,
// and the report names only the user's path. A FIFO whose writer never writes is given up
// after the checker's wait and named; instconf is not run.
TEST_P(CheckRunNative, ServesADocumentFromAPipeOnceToInstconf) {
    // Not for instconf.exe: Unix pipes are no Windows paths (its pipes: WindowsProgramsExe).
    write("config.xml", versionDocument);
    ASSERT_EQ(mkfifo(file("served.fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(file("silent.fifo").c_str(), 0600), 0);
    // Each writer is seen waiting in the FIFO's open (its wchan) before the checker starts,
    // so that the checker's open finds it there (exit 77: the kernel does not say), and is
    // ended with the checker.
    const std::string thenTheChecker =
        " & writer=$!; for i in $(seq 3000); do "
        "[ \"$(cat /proc/$writer/wchan 2>/dev/null)\" = wait_for_partner ] && break; sleep 0.01; done; "
        "[ \"$(cat /proc/$writer/wchan 2>/dev/null)\" = wait_for_partner ] || { kill $writer; exit 77; }; "
        "\"$0\" \"$@\"; status=$?; kill $writer 2>/dev/null; exit $status";
    const std::string servedOnce = "cat config.xml > served.fifo" + thenTheChecker;
    // Opened for writing, and held without a write.
    const std::string silent = "sleep 300 3> silent.fifo" + thenTheChecker;
    const struct {
        const char* how;
        std::string wrapper;
        std::string document;
        bool getconfigure;
        int exitCode;
        const char* said;
        const char* written;
    } cases[] = {
        {"<(...), -nsconfig", "exec \"$0\" \"$1\" \"$2\" \"$3\" <(cat config.xml) \"$4\"", "", false, 0,
         "setup.nsi: instconf ran, and the file holds exactly what was expected", versionFilled},
        {"<(...), -getconfigure", "exec \"$0\" \"$1\" \"$2\" \"$3\" <(cat config.xml) \"$4\" \"$5\"", "", true,
         0,
         "out.txt: instconf ran, and the file holds exactly what was expected", "3.2.1.0"},
        {"a FIFO served once", servedOnce, "served.fifo", false, 0,
         "setup.nsi: instconf ran, and the file holds exactly what was expected", versionFilled},
        {"a FIFO that never writes", silent, "silent.fifo", false, 1,
         "silent.fifo: cannot be read: its writer wrote nothing for 10 seconds, and instconf would wait for it for "
         "ever",
         versionScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        write("setup.nsi", versionScript);
        write("out.txt", "old");
        ProcessOptions options;
        options.wrapper = {"bash", "-c", c.wrapper};
        std::vector<std::string> arguments = {"--verbose", "--run", c.getconfigure ? "-getconfigure" : "-nsconfig"};
        if (!c.document.empty()) arguments.push_back(c.document);
        if (c.getconfigure) arguments.push_back("ns_app_version");
        arguments.push_back(c.getconfigure ? "out.txt" : "setup.nsi");
        const ProcessResult result = check(arguments, options);
        if (result.exitCode == 77) GTEST_SKIP() << "the kernel does not say where the FIFO's writer waits";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE(holds(result.output, c.said)) << result.output;
        EXPECT_FALSE(holds(result.output, "/dev/fd/")) << result.output;  // the checker's own pipe
        EXPECT_EQ(read(c.getconfigure ? "out.txt" : "setup.nsi"), c.written);
    }
}

// Another program that changes the file after the fill, before the checker reads it back:
// here the "instconf" beside the checker runs the real one and then appends a line.
TEST_P(CheckRunNative, SeesAnotherProgramsChangeAfterTheFill) {
    // Not for instconf.exe: a Windows checker runs only a Windows program as instconf.exe.
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    std::vector<std::string> command = checkerIn(file("tampered"), GetParam().checker);
    write("tampered/instconf", "#!/bin/sh\n\"" + GetParam().command[0] + "\" \"$@\"\necho changed >>\"$3\"\n");
    fs::permissions(file("tampered/instconf"), fs::perms::owner_all);
    command.insert(command.end(), {"--run", "-nsconfig", "config.xml", "setup.nsi"});
    ProcessOptions options;
    options.workingDirectory = dir().string();
    const ProcessResult result = runProcess(command, options);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(holds(result.output, "setup.nsi: instconf ran, but the file differs from what was expected from byte " +
                                         std::to_string(std::string(versionFilled).size()) + " on: it holds " +
                                         std::to_string(std::string(versionFilled).size() + 8) + " bytes, " +
                                         std::to_string(std::string(versionFilled).size()) + " bytes were expected\n"))
        << result.output;
    EXPECT_TRUE(holds(result.output, "setup.nsi: the system names no cause: another program may have changed the file, "
                                     "or filled the disk, as instconf ran\n"))
        << result.output;
    EXPECT_EQ(read("setup.nsi"), std::string(versionFilled) + "changed\n");
}

// A program that runs until the test ends: its file is refused to every writer (ETXTBSY).
// posix_spawn returns once the program has replaced the child, so it runs from then on.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& program) {
        char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>("1000"), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, arguments, environ) != 0) pid_ = -1;
    }
    ~RunningProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Sets or clears a file's inode flag, as chattr +a or +i and -a or -i do (root only).
bool setFlag(const fs::path& path, int flag, bool on) {
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | flag : flags & ~flag, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) close(fd);
    return done;
}

// A tmpfs on the folder "disk" that holds the files given, filled but for a few bytes, for
// the length of a test (root only), where the Wine server sees it too.
class FullDisk {
public:
    explicit FullDisk(const fs::path& dir, const std::map<std::string, std::string>& files = {})
        : mountPoint_(dir / "disk") {
        fs::create_directory(mountPoint_);
        if (geteuid() != 0) {
            skip_ = "mounting a file system needs root";
            return;
        }
        const ProcessResult mounted = runProcess({"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint_});
        mounted_ = mounted.exitCode == 0;
        if (!mounted_) {
            skip_ = "cannot mount a tmpfs here: " + mounted.output;
            return;
        }
        for (const auto& [name, content] : files) writeBytes(mountPoint_ / name, content);
        struct statvfs disk {};
        statvfs(mountPoint_.c_str(), &disk);
        writeBytes(mountPoint_ / "filler", std::string(disk.f_bavail * disk.f_frsize, 'f'));
    }
    ~FullDisk() {
        if (mounted_) runProcess({"umount", mountPoint_.string()});
    }
    const std::string& skipReason() const { return skip_; }

private:
    fs::path mountPoint_;
    std::string skip_;
    bool mounted_ = false;
};

// The rows where instconf leaves the file as it was and says nothing: the plain check
// predicts it, and --run fails, each with the system's reason where the build's checker
// can see it.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments;  // after --run; the file is the last one
    std::string reason;  // after "NAME: ", or after "NAME: cannot be rewritten: " in the plain check
    bool nativeOnly;  // Wine cannot see the cause, or does not meet it (a limit on its server)
};

const Refusal refusals[] = {
    {"an append-only script", {"-nsconfig", "config.xml", "setup.nsi"},
     "it is append-only (chattr +a): the system refuses to open it to be rewritten\n", true},
    {"an immutable script", {"-nsconfig", "config.xml", "setup.nsi"},
     "it is immutable (chattr +i): the system refuses to open it to be written\n", true},
    {"a file-size limit below the new size", {"-nsconfig", "config.xml", "setup.nsi"},
     " bytes) is larger than the file-size limit (50 bytes, ulimit -f)\n", true},
    {"a full disk", {"-getconfigure", "config.xml", "ns_app_legal", "disk/legal.txt"}, "the disk has room for ",
     false},
    {"a running program as the output", {"-getconfigure", "config.xml", "ns_app_version", "tool"},
     "it is a program that is running (ETXTBSY): the system refuses to open it for writing\n", true},
    {"the caller's standard input as the script", {"-nsconfig", "config.xml", "setup.nsi"},
     "it is one of the caller's own standard streams\n", true},
};

TEST_P(CheckRun, NamesWhyTheSystemRefusedTheWrite) {
    const bool native = GetParam().name == "native";
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.what);
        if (row.nativeOnly && !native) continue;
        write("config.xml", appConfig(allFiveItems));
        const std::string script = "Name \"PRODUCT_DISPLAY_NAME_VALUE\" ; the name, the version and the rest\n";
        write("setup.nsi", script);
        fs::copy_file("/bin/sleep", file("tool"), fs::copy_options::overwrite_existing);
        const std::string target = row.arguments.back();
        std::vector<std::string> arguments = {"--run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        ProcessOptions options;
        std::optional<FullDisk> disk;
        std::optional<RunningProgram> program;
        const std::string what = row.what;
        const int flag = what == "an append-only script" ? FS_APPEND_FL : what == "an immutable script" ? FS_IMMUTABLE_FL : 0;
        if (flag != 0 && !setFlag(file("setup.nsi"), flag, true)) {
            std::cout << "[  SKIPPED ] " << row.what << ": setting an inode flag needs root and ext4 or the like\n";
            continue;
        }
        if (what == "a file-size limit below the new size") options.fileSizeLimit = 50;
        if (what == "a full disk" && !(disk.emplace(dir()), disk->skipReason().empty())) {
            std::cout << "[  SKIPPED ] " << row.what << ": " << disk->skipReason() << "\n";
            continue;
        }
        if (what == "a running program as the output") {
            ASSERT_TRUE(program.emplace(file("tool")).running());
        }
        if (what == "the caller's standard input as the script") options.wrapper = {"sh", "-c", "exec \"$@\" <setup.nsi", "sh"};
        const std::optional<std::string> before = read(target);
        std::vector<std::string> verbose = row.arguments;
        verbose.insert(verbose.begin(), "--verbose");
        const ProcessResult predicted = check(verbose, options);
        verbose = arguments;
        verbose.insert(verbose.begin(), "--verbose");
        const ProcessResult result = check(verbose, options);
        if (flag != 0) setFlag(file("setup.nsi"), flag, false);
        EXPECT_EQ(predicted.exitCode, 1) << predicted.output;
        EXPECT_TRUE(holds(predicted.output, "instconf would leave something undone\n")) << predicted.output;
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(holds(result.output, "instconf left something undone\n")) << result.output;
        EXPECT_EQ(read(target), before);
        if (native || !row.nativeOnly) {
            EXPECT_TRUE(holds(predicted.output, ": cannot be ")) << predicted.output;
            EXPECT_TRUE(holds(predicted.output, row.reason)) << predicted.output;
            EXPECT_TRUE(holds(result.output, row.reason)) << result.output;
        }
    }
}

// A fill that shrinks the script needs no room: where the disk has none for a second copy,
// instconf overwrites it in place, and both the prediction and --run say so.
TEST_P(CheckRun, AShrinkingFillOnAFullDiskIsDone) {
    write("config.xml", versionDocument);
    std::string script, filled;
    for (int line = 0; line < 2000; ++line) {
        script += "VIAddVersionKey \"K" + std::to_string(line) + "\" \"PRODUCT_VERSION_VALUE\"\n";
        filled += "VIAddVersionKey \"K" + std::to_string(line) + "\" \"3.2.1.0\"\n";
    }
    const FullDisk disk(dir(), {{"setup.nsi", script}});
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const ProcessResult predicted = check({"-nsconfig", "config.xml", "disk/setup.nsi"});
    EXPECT_FALSE(holds(predicted.output, "the disk has room for")) << predicted.output;
    const ProcessResult result = check({"--verbose", "--run", "-nsconfig", "config.xml", "disk/setup.nsi"});
    EXPECT_TRUE(holds(result.output, "the file holds exactly what was expected")) << result.output;
    EXPECT_EQ(read("disk/setup.nsi"), filled);
}

// What --diff prints after the report is a patch: applied to a copy of the script, it
// gives the filled script byte for byte; and the script itself is left alone.
TEST_P(CheckRun, DiffIsThePatchOfTheFill) {
    write("installer.xml", exampleConfig());
    // Changes close together and far apart, CR LF line ends, a last line without one.
    const std::string lines = "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n!define V PRODUCT_VERSION_VALUE\r\n"
                              "; eight lines\r\n;\r\n;\r\n;\r\n;\r\n;\r\n;\r\n;\r\n"
                              "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\r\n"
                              ";\r\n;\r\n;\r\n;\r\n;\r\n;\r\n; last line without a line end PRODUCT_VERSION_VALUE";
    for (const std::string& script : {exampleScript(), lines}) {
        write("setup.nsi", script);
        write("reference.nsi", script);
        const std::string expected = filledExample([this](const auto& a) { return run(a); },
                                                   [this](const char* name) { return read(name); });
        const Snapshot before = snapshot("setup.nsi");
        std::vector<std::string> command = GetParam().checker;
        command.insert(command.end(), {"--diff", "-nsconfig", "installer.xml", "setup.nsi"});
        ProcessOptions options;
        options.workingDirectory = dir().string();
        const ProcessResult diff = runProcess(command, options);  // its bytes as they are
        EXPECT_EQ(diff.exitCode, 0) << diff.output;
        expectUntouched(before);
        // Nothing but the patch: a report with nothing to say adds no line.
        EXPECT_EQ(diff.output.rfind("--- setup.nsi\n+++ setup.nsi (filled)\n@@ -", 0), 0u) << diff.output;
        write("patch.diff", diff.output);
        const ProcessResult checked = runProcess({"git", "-C", dir().string(), "apply", "--check", "patch.diff"});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        const ProcessResult patched = runProcess({"patch", "-p0", "-s", "-d", dir().string(), "-i", "patch.diff"});
        EXPECT_EQ(patched.exitCode, 0) << patched.output;
        EXPECT_EQ(read("setup.nsi"), expected);
    }
}

// A UTF-16 script is shown as UTF-8 with a line that says so; -getconfigure shows the old content and
// the new one, a missing file as new.
TEST_P(CheckRun, DiffShowsUtf16AsTextAndAnOutputWhole) {
    write("config.xml", versionDocument);
    write("setup.nsi", utf16(u"\uFEFFVIProductVersion \"PRODUCT_VERSION_VALUE\"\r\n", false));
    const ProcessResult script = check({"--verbose", "--diff", "-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_TRUE(holds(script.output, "--- setup.nsi\n+++ setup.nsi (filled)\n@@ -1 +1 @@\n"
                                     "-\xEF\xBB\xBFVIProductVersion \"PRODUCT_VERSION_VALUE\"\n"
                                     "+\xEF\xBB\xBFVIProductVersion \"3.2.1.0\"\n"))
        << script.output;
    EXPECT_TRUE(holds(script.output, "setup.nsi: UTF-16LE, shown above as UTF-8 text: instconf writes the filled "
                                     "script in UTF-16\n"))
        << script.output;

    const ProcessResult created = check({"--verbose", "--diff", "-getconfigure", "config.xml", "ns_app_version", "v.txt"});
    EXPECT_TRUE(holds(created.output, "--- /dev/null\n+++ v.txt (written)\n@@ -0,0 +1 @@\n+3.2.1.0\n"
                                      "\\ No newline at end of file\n"))
        << created.output;
    EXPECT_FALSE(read("v.txt").has_value());
    write("v.txt", "3.1\n");
    const ProcessResult replaced = check({"--verbose", "--diff", "-getconfigure", "config.xml", "ns_app_version", "v.txt"});
    EXPECT_TRUE(holds(replaced.output, "--- v.txt\n+++ v.txt (written)\n@@ -1 +1 @@\n-3.1\n+3.2.1.0\n"
                                       "\\ No newline at end of file\n"))
        << replaced.output;
    EXPECT_EQ(read("v.txt"), "3.1\n");
}

INSTANTIATE_TEST_SUITE_P(, CheckRun, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, CheckRunNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
