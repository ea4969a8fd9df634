#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "commands/five_passes.h"
#include "end_to_end.h"
#include "strace.h"
#include "instconf/support/temporary_name.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using Faults = EndToEnd;
using FaultsNative = EndToEnd;

// An installer script of about size bytes with a placeholder every 2 KB or so.
std::string largeScript(std::size_t size) {
    std::string block;
    while (block.size() < 2048) block += "  File /r \"dist\\bin\\*.*\" ; caf\xC3\xA9\r\n";
    block += "  VIAddVersionKey \"FileVersion\" \"PRODUCT_VERSION_VALUE\"\r\n";
    std::string script;
    script.reserve(size + block.size());
    while (script.size() < size) script += block;
    return script;
}

std::string versionConfig(const std::string& version) {
    return appConfig("<item name=\"ns_app_version\" value=\"" + version + "\"/>");
}

// Stale temporary files of killed runs; removed, so that each run is judged alone.
int removeTemporaries(const fs::path& dir) {
    const std::vector<std::string> left = temporariesIn(dir);
    for (const std::string& name : left) fs::remove(dir / name);
    return static_cast<int>(left.size());
}

// The signals that a user or a build system sends to stop a run: a kill, a terminal's
// interrupt or hang-up, a stop request.
constexpr int stopSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};

// 16 MB (4 MB under the sanitizers, which look for faults, not for scale) give a run long
// enough to be killed at many moments of its reading, writing and renaming; the long run
// (INSTCONF_TEST_SLOW set) shows the same at a scale where memory and the disk's speed
// come into play.
TEST_P(Faults, KilledAtAnyMomentLeavesTheOldOrTheNewContent) {
#ifdef INSTCONF_SANITIZE
    std::size_t size = 4u << 20;
#else
    std::size_t size = 16u << 20;
#endif
    if (std::getenv("INSTCONF_TEST_SLOW") != nullptr) size = GetParam().name == "native" ? 200u << 20 : 64u << 20;
    const std::string old = largeScript(size);
    write("config.xml", versionConfig("3.2.1.0"));
    // The quicker of two complete runs sets the range of the moments to kill at.
    double seconds = 1e9;
    for (int i = 0; i < 2; ++i) {
        write("reference.nsi", old);
        seconds = std::min(seconds, run({"-nsconfig", "config.xml", "reference.nsi"}).seconds);
    }
    const std::string fresh = *read("reference.nsi");
    ASSERT_NE(fresh, old);
    fs::remove(file("reference.nsi"));

    std::mt19937 random(20261220);
    const auto longest = static_cast<long long>(seconds * 1e6);
    int killed = 0, stale = 0;
    bool isOld = false;
    for (int round = 0; round < 30; ++round) {
        if (!isOld) write("script.nsi", old);
        ProcessOptions options;
        options.signalAfterMicros = std::uniform_int_distribution<long long>(0, longest)(random);
        options.signalToSend = stopSignals[round % 4];
        const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
        killed += result.signal == options.signalToSend;
        const std::string now = *read("script.nsi");
        isOld = now == old;
        // Under Wine instconf.exe overwrites in place, and a Windows program cannot hold a
        // Unix signal back: a signal that ends it in the middle of that overwrite is the one
        // way to leave a mix (doc/rewriting.md).
        const bool endedMidOverwrite = GetParam().name == "windows" && result.signal != 0;
        ASSERT_TRUE(isOld || now == fresh || endedMidOverwrite)
            << "round " << round << ": the file is neither the old nor the new one";
        const int left = removeTemporaries(dir());
        // The native build's temporary file has a name only from the moment before it takes
        // the script's place, and a signal that can be caught removes it then; the Windows
        // one is deleted when the run ends unless it ends in that very moment, as a SIGKILL
        // of the native one can too.
        const bool leavesNone = GetParam().name == "native" && options.signalToSend != SIGKILL;
        EXPECT_LE(left, leavesNone ? 0 : 1) << "round " << round;
        stale += left;
        ASSERT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"})) << "round " << round;
    }
    // How many of the moments fell while it ran depends on the machine's load, so it is
    // recorded, not asserted; the moments that matter are reached by strace, below.
    RecordProperty("killed", killed);
    RecordProperty("stale_temporaries", stale);
}

// Runs on one file at the same time, with different documents, end as if one followed the
// other: the first fills the script, and the others find nothing left to fill. Both by
// rename and in place (a second link), where runs that overlapped would mix their content.
TEST_P(Faults, RunsAtOnceEndWithOneCompleteResult) {
    const std::string script = largeScript(8u << 20);
    std::vector<std::string> results;
    for (int i = 0; i < 8; ++i) {
        write("config" + std::to_string(i) + ".xml", versionConfig(std::to_string(i) + ".0"));
        results.push_back(replaceEvery(script, "PRODUCT_VERSION_VALUE", std::to_string(i) + ".0"));
    }
    const struct {
        int runs;
        bool secondLink;
    } cases[] = {{2, false}, {2, true}, {8, false}, {8, true}};
    for (const auto& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(c.runs) + " runs" + (c.secondLink ? ", in place" : ", by rename") +
                         ", round " + std::to_string(round));
            write("script.nsi", script);
            fs::remove(file("second.nsi"));
            if (c.secondLink) fs::create_hard_link(file("script.nsi"), file("second.nsi"));
            std::vector<std::thread> runs;
            for (int i = 0; i < c.runs; ++i) {
                runs.emplace_back([&, i] { run({"-nsconfig", "config" + std::to_string(i) + ".xml", "script.nsi"}); });
            }
            for (std::thread& thread : runs) thread.join();
            const std::string now = *read("script.nsi");
            EXPECT_TRUE(std::find(results.begin(), results.begin() + c.runs, now) != results.begin() + c.runs)
                << "not the result of one complete run";
            if (c.secondLink) {
                EXPECT_TRUE(read("second.nsi") == now);
            }
            EXPECT_EQ(removeTemporaries(dir()), 0);
        }
    }
}

// A caller that locks the script itself (flock(1) around the run) is not kept waiting: the
// lock that orders instconf's runs is of its own.
TEST_P(Faults, ACallersOwnLockOfTheScriptIsLeftAlone) {
    if (runProcess({"flock", "--version"}).exitCode != 0) GTEST_SKIP() << "flock(1) is not installed";
    write("config.xml", versionConfig("3.2.1.0"));
    write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
    fs::create_hard_link(file("script.nsi"), file("second.nsi"));
    for (const char* lock : {"second.nsi", "script.nsi"}) {  // in place, then by rename
        fs::remove(file("second.nsi"));
        write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
        if (std::string(lock) == "second.nsi") fs::create_hard_link(file("script.nsi"), file("second.nsi"));
        ProcessOptions options;
        options.wrapper = {"flock", "-o", file(lock).string()};  // the lock stays with flock itself
        options.timeoutSeconds = 30;
        const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
        EXPECT_EQ(result.exitCode, 0) << lock << ": signal " << result.signal;
        EXPECT_EQ(read("script.nsi"), "v=3.2.1.0\n") << lock;
    }
}

// A process that holds an fcntl lock over the whole file until it is ended: a reader's
// shared lock or a writer's exclusive one, taken as the given user.
class LockHolder {
public:
    LockHolder(const fs::path& path, short type, uid_t user) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (user != geteuid() && (setgid(user) != 0 || setuid(user) != 0)) _exit(1);
            const int fd = open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;  // from the start to any end: the whole file
            if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0 || ::write(ready[1], "l", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// Another program's lock over the whole script or output never keeps a run waiting, as it
// keeps no overwrite with > waiting: a reader's shared lock, a writer's exclusive one, held
// by another process of the caller's user, by nobody, or by the caller's own parent (this
// test) around the run. Both by rename and in place.
TEST_P(Faults, AnotherProgramsLockNeverHoldsARun) {
    write("config.xml", versionConfig("3.2.1.0"));
    fs::permissions(dir(), fs::perms::all);
    const struct {
        const char* holder;
        uid_t user;
        bool parent;
    } holders[] = {{"another process", geteuid(), false}, {"nobody", 65534, false}, {"the caller's parent", 0, true}};
    for (const auto& h : holders) {
        if (h.user != geteuid() && !h.parent && geteuid() != 0) {
            std::cout << "[  SKIPPED ] a lock as nobody needs root to become nobody\n";
            continue;
        }
        for (const short type : {F_RDLCK, F_WRLCK}) {
            for (const bool secondLink : {false, true}) {
                SCOPED_TRACE(std::string(h.holder) + (type == F_RDLCK ? ", shared" : ", exclusive") +
                             (secondLink ? ", in place" : ", by rename"));
                write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
                write("version.txt", "old");
                fs::permissions(file("script.nsi"), fs::perms::all);
                fs::permissions(file("version.txt"), fs::perms::all);
                fs::remove(file("second.nsi"));
                if (secondLink) fs::create_hard_link(file("script.nsi"), file("second.nsi"));
                std::optional<LockHolder> other, otherOutput;
                int own = -1, ownOutput = -1;
                struct flock lock {};
                lock.l_type = type;
                lock.l_whence = SEEK_SET;
                if (h.parent) {
                    own = open(file("script.nsi").c_str(), O_RDWR);
                    ownOutput = open(file("version.txt").c_str(), O_RDWR);
                    ASSERT_EQ(fcntl(own, F_SETLK, &lock), 0);
                    ASSERT_EQ(fcntl(ownOutput, F_SETLK, &lock), 0);
                } else {
                    other.emplace(file("script.nsi"), type, h.user);
                    otherOutput.emplace(file("version.txt"), type, h.user);
                    ASSERT_TRUE(other->locked() && otherOutput->locked());
                }
                ProcessOptions options;
                options.timeoutSeconds = 30;  // a run that waits for the lock is ended then
                EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
                EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"}, options).exitCode, 0);
                if (own >= 0) close(own);
                if (ownOutput >= 0) close(ownOutput);
                EXPECT_EQ(read("script.nsi"), "v=3.2.1.0\n");
                EXPECT_EQ(read("version.txt"), "3.2.1.0");
            }
        }
    }
}

// Signals that end a run by default, stop requests among them, wait while a file is
// overwritten in place, and end the run after it: the file is the old one or the new one,
// never a mix. Each arrives at a write into the file itself: the byte at the new end, the
// first byte, the rest.
TEST_P(FaultsNative, SignalsDuringAnOverwriteInPlaceLeaveNoMix) {
    // Not for instconf.exe: Wine ends a Windows program at once on any of them.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    const std::string old = largeScript(4u << 20);
    write("config.xml", versionConfig("3.2.1.0"));
    const std::string fresh = replaceEvery(old, "PRODUCT_VERSION_VALUE", "3.2.1.0");
    for (const int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGHUP}) {
        for (const int write : {1, 2, 3}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " at write " + std::to_string(write));
            this->write("script.nsi", old);
            fs::remove(file("second.nsi"));
            fs::create_hard_link(file("script.nsi"), file("second.nsi"));  // in place
            ProcessOptions options;
            options.wrapper = straceAt("pwrite64", "signal=" + std::to_string(signal) + ":when=" + std::to_string(write));
            const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
            EXPECT_EQ(result.signal, signal) << "the signal did not end it";
            EXPECT_TRUE(read("script.nsi") == fresh) << "the overwrite was not finished";
            EXPECT_TRUE(read("second.nsi") == fresh);
        }
    }
}

// A write or a reservation that fails while every old byte is still where it was leaves
// the file byte-identical, of its old size and with its modification time: a fill that
// grows the file fails at its new end or at its first byte, one that shrinks it at either,
// and the room may not be there.
TEST_P(FaultsNative, AFailureBeforeAnOldByteChangesLeavesTheFileAsItWas) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    const std::string old = largeScript(100000);
    const struct {
        const char* what;
        std::string version;
        std::string call;
        std::string injection;
    } cases[] = {
        {"growing, its new end", std::string(400, 'v'), "pwrite64", "error=EIO:when=1"},
        {"growing, its first byte", std::string(400, 'v'), "pwrite64", "error=EIO:when=2"},
        {"shrinking, its new end", "3.2.1.0", "pwrite64", "error=EIO:when=1"},
        {"shrinking, its first byte", "3.2.1.0", "pwrite64", "error=EIO:when=2"},
        {"no room", std::string(400, 'v'), "fallocate", "error=ENOSPC:when=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("config.xml", versionConfig(c.version));
        write("script.nsi", old);
        fs::remove(file("second.nsi"));
        fs::create_hard_link(file("script.nsi"), file("second.nsi"));  // in place
        const fs::file_time_type modified = fs::last_write_time(file("script.nsi")) - std::chrono::hours(24);
        fs::last_write_time(file("script.nsi"), modified);
        ProcessOptions options;
        options.wrapper = straceAt(c.call, c.injection);
        EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
        EXPECT_EQ(fs::file_size(file("script.nsi")), old.size());
        EXPECT_TRUE(read("script.nsi") == old) << "the old bytes changed";
        EXPECT_TRUE(fs::last_write_time(file("script.nsi")) == modified) << "its modification time changed";
    }
}

// A stop request that ends a run into a new output, at the flush of its content, leaves
// no empty file behind, which would mean a missing setting; nor a temporary one.
TEST_P(FaultsNative, AStopRequestLeavesNoNewOutput) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionConfig("3.2.1.0"));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        ProcessOptions options;
        options.wrapper = straceAt("fsync", "signal=" + std::to_string(signal) + ":when=1");
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"}, options).signal, signal);
        EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml"}));
    }
    // Without the signal, the same run writes it.
    EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"}).exitCode, 0);
    EXPECT_EQ(read("version.txt"), "3.2.1.0");
}

// A newer file that another program renames over the script after the run has written its
// temporary file, just before that takes the script's place, survives: the run stops
// where the temporary file gets its name, the newer file takes the script's name, and the
// run goes on; it fills the newer file, as a run that started after the rename would (and
// as a native run must, when instconf.exe under Wine renamed its result into place).
TEST_P(FaultsNative, ANewerFileRenamedOverTheScriptJustBeforeTheRenameSurvives) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionConfig("3.2.1.0"));
    write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
    write("newer.nsi", "the newer script, v=PRODUCT_VERSION_VALUE\n");
    std::vector<std::string> stopped = straceAt("linkat", "signal=SIGSTOP");
    ProcessOptions options;
    options.wrapper = {"sh", "-c",
                       "\"$@\" & run=$!; "
                       // The temporary file's name appears, and the run stops right after.
                       "for i in $(seq 3000); do ls -a | grep -q '^\\.instconf-.*\\.tmp$' && break; sleep 0.01; done; "
                       "mv newer.nsi script.nsi; kill -CONT $(pgrep -P $run); wait $run; echo \"status $?\"",
                       "sh"};
    options.wrapper.insert(options.wrapper.end(), stopped.begin(), stopped.end());
    const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
    EXPECT_NE(result.output.find("status 0\n"), std::string::npos) << result.output;
    EXPECT_EQ(read("script.nsi"), "the newer script, v=3.2.1.0\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"}));
}

// The script's name turned into something else while the run works on it, by rename (after
// the temporary file's flush) or in place (a second link, after the script's first read):
// a link is never followed, and the run ends with the file it holds; a newer regular file
// under the name is filled, never the old one that lost the name.
TEST_P(FaultsNative, ANameTurnedIntoAnotherFileMeanwhileNeverRedirectsTheWrite) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionConfig("3.2.1.0"));
    const struct {
        const char* what;
        bool secondLink;
        const char* call;
        const char* swap;
        const char* scriptNow;  // what script.nsi holds at the end; null: the link, as it was
        const char* oldNow;     // what the old file holds at the end (script.old or second.nsi)
    } cases[] = {
        {"by rename, a link", false, "fsync", "mv script.nsi script.old; ln -s victim.txt script.nsi", nullptr,
         "v=3.2.1.0\n"},
        {"in place, a link", true, "pread64", "mv script.nsi script.old; ln -s victim.txt script.nsi", nullptr,
         "v=3.2.1.0\n"},
        {"in place, a newer file", true, "pread64", "mv newer.nsi script.nsi", "the newer script, v=3.2.1.0\n",
         "v=PRODUCT_VERSION_VALUE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"script.nsi", "script.old", "second.nsi", "newer.nsi"}) fs::remove(file(name));
        write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
        write("victim.txt", "the victim's PRODUCT_VERSION_VALUE\n");
        write("newer.nsi", "the newer script, v=PRODUCT_VERSION_VALUE\n");
        if (c.secondLink) fs::create_hard_link(file("script.nsi"), file("second.nsi"));
        ProcessOptions options;
        // In place, the first read of the script itself (the sanitizers' runtime reads too).
        options.wrapper = stoppedAfter(c.call, 1, c.swap, c.secondLink ? file("script.nsi").string() : "");
        const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
        EXPECT_NE(result.output.find("status 0\n"), std::string::npos) << result.output;
        EXPECT_EQ(read("victim.txt"), "the victim's PRODUCT_VERSION_VALUE\n");
        if (c.scriptNow == nullptr) {
            EXPECT_TRUE(fs::is_symlink(file("script.nsi")));
            EXPECT_EQ(read("script.old"), c.oldNow);
        } else {
            EXPECT_EQ(read("script.nsi"), c.scriptNow);
            EXPECT_EQ(read("second.nsi"), c.oldNow);
        }
        for (const std::string& entry : entries()) EXPECT_FALSE(isTemporaryName(fromFsPath(entry))) << entry;
    }
}

// A file system that gives no locks: the run goes on unlocked, as an overwrite would. The
// error is given to the calls on the file from the lock on (strace -P): for a script the
// two before it clear the flag of its first open, made for reading.
TEST_P(FaultsNative, NoLocksFromTheFileSystemLetTheRunGoOn) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionConfig("3.2.1.0"));
    const auto noLocks = [this](const std::string& path, const std::string& error, int from) {
        std::vector<std::string> wrapper = straceAt("fcntl", "error=" + error + ":when=" + std::to_string(from) + "+");
        wrapper.insert(wrapper.end(), {"-P", file(path).string()});
        return wrapper;
    };
    for (const char* error : {"ENOLCK", "EOPNOTSUPP"}) {
        for (const bool secondLink : {false, true}) {
            SCOPED_TRACE(std::string(error) + (secondLink ? ", in place" : ", by rename"));
            fs::remove(file("second.nsi"));
            fs::remove(file("second.txt"));
            write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
            write("version.txt", "old");
            if (secondLink) fs::create_hard_link(file("script.nsi"), file("second.nsi"));
            if (secondLink) fs::create_hard_link(file("version.txt"), file("second.txt"));
            ProcessOptions options;
            options.wrapper = noLocks("script.nsi", error, 3);
            EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
            options.wrapper = noLocks("version.txt", error, 1);
            EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"}, options).exitCode, 0);
            EXPECT_EQ(read("script.nsi"), "v=3.2.1.0\n");
            EXPECT_EQ(read("version.txt"), "3.2.1.0");
        }
    }
}

// The caller's standard streams closed (<&-, >&-, 2>&-): each is opened on /dev/null
// before anything else, so that none of the run's files takes its number (strace shows
// every open), and the script and the output are written as always.
TEST_P(FaultsNative, ClosedStandardStreamsAreOpenedOnDevNull) {
    // Not for instconf.exe: strace shows the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("config.xml", versionConfig("3.2.1.0"));
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
        ProcessOptions options;
        options.wrapper = withoutLeakCheck();
        options.wrapper.insert(options.wrapper.end(), {"sh", "-c", std::string("exec \"$@\" ") + closing, "sh",
                                                       "strace", "-qq", "-o", "opens.log", "-e", "trace=open,openat"});
        EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
        EXPECT_EQ(read("script.nsi"), "v=3.2.1.0\n");
        // (A dynamically linked build's loader opens its libraries before the program starts.)
        const std::string opens = read("opens.log").value_or("");
        int devNull = 0;
        for (std::size_t at = 0, end; at < opens.size(); at = end + 1) {
            end = std::min(opens.find('\n', at), opens.size());
            const std::string line = opens.substr(at, end - at);
            const bool takesAStream = line.size() > 4 && (line.compare(line.size() - 4, 4, " = 0") == 0 ||
                                                          line.compare(line.size() - 4, 4, " = 1") == 0 ||
                                                          line.compare(line.size() - 4, 4, " = 2") == 0);
            if (!takesAStream) continue;
            devNull += line.find("\"/dev/null\"") != std::string::npos;
            for (const std::string& ofTheRun : {std::string("config.xml"), std::string("script.nsi"), dir().string()}) {
                EXPECT_EQ(line.find(ofTheRun), std::string::npos) << line;
            }
        }
        EXPECT_EQ(devNull, std::string(closing).size() > 4 ? 3 : 1) << opens;
    }
}

// The caller's standard streams closed (<&-, >&-, 2>&-): the script and the output are
// written as always.
TEST_P(Faults, ClosedStandardStreamsLeaveTheRunAsItIs) {
    write("config.xml", versionConfig("3.2.1.0"));
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
        fs::remove(file("version.txt"));
        ProcessOptions options;
        options.wrapper = {"sh", "-c", std::string("exec \"$@\" ") + closing, "sh"};
        EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"}, options).exitCode, 0);
        EXPECT_EQ(read("script.nsi"), "v=3.2.1.0\n");
        EXPECT_EQ(read("version.txt"), "3.2.1.0");
    }
}

// The caller's log on a descriptor above 2, opened for appending, named as the output: it
// is written in place, so that what the caller appends afterwards follows the value.
TEST_P(FaultsNative, AnOutputThatTheCallerHoldsOpenIsWrittenInPlace) {
    // Not for instconf.exe: a Windows program does not see the caller's Unix descriptors.
    write("config.xml", versionConfig("3.2.1.0"));
    write("log", "a\n");
    ProcessOptions options;
    options.wrapper = {"sh", "-c", "exec 5>>log; \"$@\"; echo b >&5", "sh"};
    EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "log"}, options).exitCode, 0);
    EXPECT_EQ(read("log"), "3.2.1.0b\n");
}

// A run that waits for the run before it is never kept waiting by a reader's lock over the
// whole file that queued behind that run meanwhile, even with the first real-time signal
// blocked in the mask that it inherits. The run before stops at its flush; the reader queues behind it, as
// /proc/locks shows; the run under test starts and looks for the lock; then the run
// before goes on and ends, and the one under test must end too, whoever gets the lock.
TEST_P(FaultsNative, AReaderQueuedBehindTheRunBeforeNeverHoldsAWaitingRun) {
    // Not for instconf.exe: strace stops the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    write("before.xml", versionConfig("before PRODUCT_VERSION_VALUE"));
    write("config.xml", versionConfig("3.2.1.0"));
    write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
    const std::string untilSeen = "for i in $(seq 3000); do grep -q ";
    ProcessOptions options;
    options.timeoutSeconds = 60;  // a run kept waiting is ended then; what it started ends by itself
    options.wrapper = withoutLeakCheck();
    options.wrapper.insert(options.wrapper.end(), {
        "sh", "-c",
        "strace -qq -o before.log -e trace=fsync -e inject=fsync:signal=SIGSTOP:when=1 "
        "\"$1\" -nsconfig before.xml script.nsi >/dev/null 2>&1 & before=$!; " +
            untilSeen + "'stopped by SIGSTOP' before.log 2>/dev/null && break; sleep 0.01; done; "
            "inode=$(stat -c %i script.nsi); "
            "python3 -c 'import fcntl, time; f = open(\"script.nsi\", \"r+\"); fcntl.lockf(f, fcntl.LOCK_EX); "
            "time.sleep(100)' >/dev/null 2>&1 & reader=$!; " +
            untilSeen + "\"^[0-9]*: -> .*:$inode \" /proc/locks && break; sleep 0.01; done; "
            "strace -qq -o waiting.log -e trace=poll python3 -c 'import os, signal, sys; "
            "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGRTMIN]); os.execv(sys.argv[1], sys.argv[1:])' "
            "\"$@\" >/dev/null 2>&1 & waiting=$!; " +
            untilSeen + "poll waiting.log 2>/dev/null && break; sleep 0.01; done; "
            "kill -CONT $(pgrep -P $before); wait $before; echo \"before $?\"; "
            "wait $waiting; echo \"status $?\"; kill $reader; rm -f before.log waiting.log",
        "sh"});
    const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
    EXPECT_NE(result.output.find("before 0\nstatus 0\n"), std::string::npos) << result.output;
    EXPECT_EQ(read("script.nsi"), "v=before 3.2.1.0\n");
}

// 150 runs at once on one script by rename: each one lands (its rename succeeds), however
// often other runs replace the script before it, and the script is the result of one.
TEST_P(FaultsNative, ManyRunsAtOnceEachLand) {
    // Not for instconf.exe: strace shows the native program's own calls.
    if (const std::string why = whyStraceCannotRun(); !why.empty()) GTEST_SKIP() << why;
    constexpr int runs = 150;
    write("script.nsi", "v=PRODUCT_VERSION_VALUE\n");
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        const std::string n = std::to_string(i);
        write("config" + n + ".xml", versionConfig(n + ".0"));
        threads.emplace_back([this, n] {
            ProcessOptions options;
            options.wrapper = {"strace", "-qq", "-o", file("trace" + n).string(), "-e", "trace=rename,renameat,renameat2"};
            run({"-nsconfig", "config" + n + ".xml", "script.nsi"}, options);
        });
    }
    for (std::thread& thread : threads) thread.join();
    int landed = 0;
    for (int i = 0; i < runs; ++i) {
        const std::optional<std::string> trace = read("trace" + std::to_string(i));
        landed += trace && trace->find("\"script.nsi\") = 0") != std::string::npos;
    }
    EXPECT_EQ(landed, runs);
    const std::string now = *read("script.nsi");
    EXPECT_TRUE(now.rfind("v=", 0) == 0 && now.find(".0\n") != std::string::npos) << now;
    EXPECT_EQ(removeTemporaries(dir()), 0);
}

#ifndef INSTCONF_SANITIZE  // AddressSanitizer reserves more address space than the limit allows
TEST_P(FaultsNative, MemoryTooSmallForTheDocumentLeavesTheScriptAlone) {
    // Not for instconf.exe: Wine itself needs more address space than the limit allows.
    const std::string script = largeScript(1u << 20);
    write("config.xml", versionConfig(std::string(64u << 20, 'v')));
    write("script.nsi", script);
    ProcessOptions options;
    options.memoryLimit = 96ll << 20;  // the document's bytes alone take 64 MB, the value as text 128 MB
    EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("script.nsi"), script);
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"}));
}
#endif

#ifndef INSTCONF_SANITIZE  // AddressSanitizer reserves more address space than the limit allows
TEST_P(FaultsNative, ScriptMuchLargerThanTheMemoryIsFilled) {
    // Not for instconf.exe: Wine itself needs more address space than the limit allows.
    const std::string script = largeScript(64u << 20);
    write("config.xml", versionConfig("3.2.1.0"));
    write("script.nsi", script);
    ProcessOptions options;
    options.memoryLimit = 16ll << 20;  // the script is read, filled and written in pieces
    EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("script.nsi"), replaceEvery(script, "PRODUCT_VERSION_VALUE", "3.2.1.0"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"}));
}
#endif

INSTANTIATE_TEST_SUITE_P(, Faults, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, FaultsNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
