// Runs as root in folders that another local user (nobody) may write: whatever that user
// plants or swaps there, instconf writes no file that an ordinary overwrite would not.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using SharedFolder = EndToEnd;
using SharedFolderNative = EndToEnd;

constexpr uid_t nobody = 65534;

// Test processes that run at the same time take turns with the kernel's settings: one that
// gives a setting back must not take it from another that still needs it.
class KernelSettingsTurn {
public:
    KernelSettingsTurn()
        : fd_(open((fs::temp_directory_path() / "instconf-test-kernel-settings.lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~KernelSettingsTurn() {
        if (fd_ >= 0) close(fd_);
    }
    KernelSettingsTurn(const KernelSettingsTurn&) = delete;
    KernelSettingsTurn& operator=(const KernelSettingsTurn&) = delete;

private:
    int fd_;
};

// A kernel setting (under /proc/sys) for the length of a test, given back afterwards.
class KernelSetting {
public:
    KernelSetting(const std::string& name, const std::string& value) : path_("/proc/sys/" + name) {
        old_ = readBytes(path_);
        if (!old_) return;
        std::FILE* file = std::fopen(path_.c_str(), "w");
        set_ = file != nullptr && std::fputs(value.c_str(), file) >= 0;
        set_ = file != nullptr && std::fclose(file) == 0 && set_;
    }
    ~KernelSetting() {
        if (!set_) return;
        if (std::FILE* file = std::fopen(path_.c_str(), "w")) {
            std::fputs(old_->c_str(), file);
            std::fclose(file);
        }
    }
    bool isSet() const { return set_; }

private:
    std::string path_;
    std::optional<std::string> old_;
    bool set_ = false;
};

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The scene: a folder that everybody may write (sticky, like /tmp), and beside it a file
// that only root may read; the kernel protects the folder against planted links and
// pipes, and against planted files at the given level of fs.protected_regular.
class SharedFolderScene {
public:
    explicit SharedFolderScene(const fs::path& dir, const char* regularLevel = "1")
        : symlinks_("fs/protected_symlinks", "1"), regular_("fs/protected_regular", regularLevel),
          fifos_("fs/protected_fifos", "1") {
        if (geteuid() != 0) {
            skip_ = "the scene needs root, and another user";
            return;
        }
        if (!symlinks_.isSet() || !regular_.isSet() || !fifos_.isSet()) {
            skip_ = "the kernel's protections of shared folders cannot be set here";
            return;
        }
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(dir / "shared");
        chmod((dir / "shared").c_str(), 01777);
        writeBytes(dir / "root-only.conf", "root's secret\n");
        chmod((dir / "root-only.conf").c_str(), 0600);
    }
    const std::string& skipReason() const { return skip_; }

private:
    KernelSettingsTurn turn_;  // first in, last out
    KernelSetting symlinks_;
    KernelSetting regular_;
    KernelSetting fifos_;
    std::string skip_;
};

// A reader of a pipe that holds it open as the given user from the start, and says what
// reached it when asked: a pipe with a reader waiting, whose writer never waits.
class PipeReader {
public:
    PipeReader(const fs::path& pipe, uid_t user) {
        int ready[2], go[2], got[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(got) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            close(got[0]);
            if ((user != geteuid() && (setgid(user) != 0 || setuid(user) != 0))) _exit(1);
            const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
            char byte = 0;
            if (fd < 0 || ::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 0) _exit(1);
            char buffer[4096];
            for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) {
                if (::write(got[1], buffer, static_cast<std::size_t>(count)) != count) _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        close(got[1]);
        char byte = 0;
        reading_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        go_ = go[1];
        got_ = got[0];
    }
    ~PipeReader() { received(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool isReading() const { return reading_; }
    // What the pipe holds now; the reader ends.
    std::string received() {
        std::string bytes;
        if (pid_ <= 0) return bytes;
        close(go_);
        char buffer[4096];
        for (ssize_t count; (count = ::read(got_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, count);
        close(got_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return bytes;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    int got_ = -1;
    bool reading_ = false;
};

// Files planted by nobody under the output's name: a link to root's file, or a file that
// nobody may read; and a script that nobody planted. An overwrite with > refuses them all
// (the kernel's protections), and so does instconf; a link of root's own in the same place
// is followed as usual.
TEST_P(SharedFolder, PlantedLinksAndFilesAreRefusedAsByARedirection) {
    const SharedFolderScene scene(dir());
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } runs[] = {
        {"-getconfigure through nobody's link", {"-getconfigure", "config.xml", "ns_app_version", "shared/link"}},
        {"-nsconfig through nobody's link", {"-nsconfig", "config.xml", "shared/link"}},
        {"-getconfigure into nobody's file", {"-getconfigure", "config.xml", "ns_app_version", "shared/planted"}},
        {"-nsconfig of nobody's script", {"-nsconfig", "config.xml", "shared/planted.nsi"}},
    };
    ASSERT_EQ(symlink("../root-only.conf", file("shared/link").c_str()), 0);
    ASSERT_EQ(lchown(file("shared/link").c_str(), nobody, nobody), 0);
    for (const char* planted : {"shared/planted", "shared/planted.nsi"}) {
        write(planted, std::string(planted).find(".nsi") != std::string::npos ? versionScript : "");
        ASSERT_EQ(chown(file(planted).c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(file(planted).c_str(), 0666), 0);
    }
    ProcessOptions shell;
    shell.workingDirectory = dir().string();
    ASSERT_NE(runProcess({"sh", "-c", "echo v > shared/link"}, shell).exitCode, 0) << "the kernel let > through";
    ASSERT_NE(runProcess({"sh", "-c", "echo v > shared/planted"}, shell).exitCode, 0) << "the kernel let > through";
    ASSERT_NE(runProcess({"sh", "-c", "echo v > shared/planted.nsi"}, shell).exitCode, 0) << "the kernel let > through";

    for (const auto& r : runs) {
        EXPECT_EQ(run(r.arguments).exitCode, 0) << r.what;
        EXPECT_EQ(read("root-only.conf"), "root's secret\n") << r.what;
        EXPECT_EQ(modeOf(file("root-only.conf")), 0600u) << r.what;
        EXPECT_EQ(read("shared/planted"), "") << r.what;
        // Wine opens an existing script without O_CREAT, which the kernel does not check.
        if (GetParam().name == "native") {
            EXPECT_EQ(read("shared/planted.nsi"), versionScript) << r.what;
        }
        EXPECT_TRUE(fs::is_symlink(file("shared/link"))) << r.what;
    }
    // Root's own link in the shared folder is followed, as > follows it.
    ASSERT_EQ(symlink("../setup.nsi", file("shared/own-link").c_str()), 0);
    EXPECT_EQ(run({"-nsconfig", "config.xml", "shared/own-link"}).exitCode, 0);
    EXPECT_EQ(read("setup.nsi"), versionFilled);
    EXPECT_TRUE(fs::is_symlink(file("shared/own-link")));
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// A pipe that nobody made in the shared folder, with nobody's reader holding it open: root's
// > refuses it (fs.protected_fifos), and so does root's -getconfigure, so that the reader
// gets nothing. Root's own pipe in the same folder is written, as > writes it.
TEST_P(SharedFolderNative, APlantedPipeIsRefusedAsByARedirection) {
    // Not for instconf.exe: a Windows program does not write into a Unix pipe by its name.
    const SharedFolderScene scene(dir());
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    write("config.xml", versionDocument);
    for (const uid_t owner : {nobody, geteuid()}) {
        SCOPED_TRACE(owner == nobody ? "nobody's pipe" : "root's pipe");
        fs::remove(file("shared/out.fifo"));
        ASSERT_EQ(mkfifo(file("shared/out.fifo").c_str(), 0666), 0);
        ASSERT_EQ(lchown(file("shared/out.fifo").c_str(), owner, owner), 0);
        PipeReader reader(file("shared/out.fifo"), nobody);
        ASSERT_TRUE(reader.isReading());
        ProcessOptions shell;
        shell.workingDirectory = dir().string();
        if (owner == nobody) {
            ASSERT_NE(runProcess({"sh", "-c", "echo v > shared/out.fifo"}, shell).exitCode, 0) << "the kernel let > through";
        }
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "shared/out.fifo"}).exitCode, 0);
        EXPECT_EQ(reader.received(), owner == nobody ? "" : "3.2.1.0");
    }
}

// Where the kernel's setting cannot be read (no /proc in a container's mount namespace,
// no descriptor left under ulimit -n 4), a planted script or pipe is refused as if the
// setting were on; root's own script in the same folder is still filled.
#ifndef INSTCONF_SANITIZE  // the sanitizers need /proc and descriptors of their own
TEST_P(SharedFolderNative, APlantedScriptIsRefusedWhereTheSettingCannotBeRead) {
    // Not for instconf.exe: the Wine server opens files outside the run's mount namespace and limits.
    const SharedFolderScene scene(dir());
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    if (runProcess({"unshare", "-m", "sh", "-c", "umount -l /proc && ! test -e /proc/self"}).exitCode != 0) {
        GTEST_SKIP() << "unshare -m cannot unmount /proc here";
    }
    write("config.xml", versionDocument);
    const struct {
        const char* what;
        std::vector<std::string> wrapper;
    } cases[] = {
        {"no /proc", {"unshare", "-m", "sh", "-c", "umount -l /proc && exec \"$@\"", "sh"}},
        {"ulimit -n 4", {"sh", "-c", "ulimit -n 4 && exec \"$@\"", "sh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file("shared/planted.nsi"));  // the kernel refuses root's fixture writer, too
        write("shared/planted.nsi", versionScript);
        ASSERT_EQ(chown(file("shared/planted.nsi").c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(file("shared/planted.nsi").c_str(), 0666), 0);
        ProcessOptions options;
        options.wrapper = c.wrapper;
        EXPECT_EQ(run({"-nsconfig", "config.xml", "shared/planted.nsi"}, options).exitCode, 0);
        EXPECT_EQ(read("shared/planted.nsi"), versionScript) << "the planted script was filled";
        fs::remove(file("shared/out.fifo"));
        ASSERT_EQ(mkfifo(file("shared/out.fifo").c_str(), 0666), 0);
        ASSERT_EQ(lchown(file("shared/out.fifo").c_str(), nobody, nobody), 0);
        PipeReader reader(file("shared/out.fifo"), nobody);
        ASSERT_TRUE(reader.isReading());
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "shared/out.fifo"}, options).exitCode, 0);
        EXPECT_EQ(reader.received(), "") << "the planted pipe's reader got the value";
    }
    write("shared/own.nsi", versionScript);
    ProcessOptions options;
    options.wrapper = cases[0].wrapper;
    EXPECT_EQ(run({"-nsconfig", "config.xml", "shared/own.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("shared/own.nsi"), versionFilled);
    EXPECT_FALSE(leavesTemporaries(dir()));
}
#endif

// nobody owns a script and a link to root's file in the shared folder and swaps the two
// names as fast as it can while root fills the script, again and again. Root's file never
// changes: the script is opened once, by the kernel, and written only through that handle
// or by a rename in the folder that holds it. Planted files are let through here, as >
// lets them through, so that the runs that find the script fill it.
TEST_P(SharedFolder, ANeighbourSwappingNamesNeverRedirectsTheWrite) {
    const SharedFolderScene scene(dir(), "0");
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    write("config.xml", versionDocument);
    write("shared/setup.nsi", versionScript);
    ASSERT_EQ(chown(file("shared/setup.nsi").c_str(), nobody, nobody), 0);
    ASSERT_EQ(symlink("../root-only.conf", file("shared/decoy").c_str()), 0);
    ASSERT_EQ(lchown(file("shared/decoy").c_str(), nobody, nobody), 0);
    const std::string one = file("shared/setup.nsi").string(), other = file("shared/decoy").string();

    const pid_t racer = fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
        for (;;) syscall(SYS_renameat2, AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
    int filled = 0;
    for (int round = 0; round < 30; ++round) {
        EXPECT_EQ(run({"-nsconfig", "config.xml", "shared/setup.nsi"}).exitCode, 0);
        ASSERT_EQ(read("root-only.conf"), "root's secret\n") << "round " << round;
        ASSERT_EQ(modeOf(file("root-only.conf")), 0600u) << "round " << round;
        filled += read("shared/setup.nsi") == versionFilled || read("shared/decoy") == versionFilled;
    }
    int status = 0;
    EXPECT_EQ(waitpid(racer, &status, WNOHANG), 0) << "the racer stopped: no name was swapped";
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    // How many rounds met the script under its name depends on the scheduler, so it is only
    // recorded. What holds whatever the order: the script is the old one or the filled one,
    // and with the racer gone the same run fills it.
    RecordProperty("rounds_that_filled_the_script", filled);
    const std::string script = fs::is_symlink(file("shared/setup.nsi")) ? "shared/decoy" : "shared/setup.nsi";
    EXPECT_TRUE(read(script) == versionScript || read(script) == versionFilled) << read(script).value_or("(none)");
    EXPECT_EQ(run({"-nsconfig", "config.xml", script}).exitCode, 0);
    EXPECT_EQ(read(script), versionFilled);
    EXPECT_EQ(read("root-only.conf"), "root's secret\n");
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// An append-only folder takes new names but lets none go: no temporary file is made there,
// the script is written in place and a new output is made directly under its name.
TEST_P(SharedFolderNative, AnAppendOnlyFolderKeepsNoTemporaryFile) {
    // Not for instconf.exe: a Windows program cannot see a folder's Linux flags.
    if (geteuid() != 0) GTEST_SKIP() << "making a folder append-only needs root";
    write("config.xml", versionDocument);
    fs::create_directory(file("log"));
    write("log/setup.nsi", versionScript);
    const int folder = open(file("log").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    int flags = 0;
    if (ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) {
        close(folder);
        GTEST_SKIP() << "this file system keeps no flags";
    }
    flags |= FS_APPEND_FL;
    ASSERT_EQ(ioctl(folder, FS_IOC_SETFLAGS, &flags), 0);
    EXPECT_EQ(run({"-nsconfig", "config.xml", "log/setup.nsi"}).exitCode, 0);
    EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "log/version.txt"}).exitCode, 0);
    const std::vector<std::string> left = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(file("log"))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }();
    flags &= ~FS_APPEND_FL;
    ioctl(folder, FS_IOC_SETFLAGS, &flags);
    close(folder);
    EXPECT_EQ(left, (std::vector<std::string>{"setup.nsi", "version.txt"}));
    EXPECT_EQ(read("log/setup.nsi"), versionFilled);
    EXPECT_EQ(read("log/version.txt"), "3.2.1.0");
}

INSTANTIATE_TEST_SUITE_P(, SharedFolder, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, SharedFolderNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
