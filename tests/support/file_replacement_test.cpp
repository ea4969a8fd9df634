#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

#ifdef _WIN32
#include "instconf/support/file_identity_win32.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace instconf {
namespace {

namespace fs = std::filesystem;
using FileSystem = test::TempDirTest;

// The rules alone, on facts as a platform reports them: every obstacle keeps the rename
// away on its own, and root, who may give a new file any owner, is held back by the others.
TEST(PlanRewrite, EachObstacleWritesInPlace) {
    using Facts = TargetFacts;
    const struct {
        const char* situation;
        void (*change)(Facts&);
        RewriteMethod method;
    } cases[] = {
        {"a plain file", [](Facts&) {}, RewriteMethod::byRename},
        {"a second link", [](Facts& f) { f.links = 2; }, RewriteMethod::inPlace},
        {"attributes that cannot be read", [](Facts& f) { f.identityReadable = false; }, RewriteMethod::inPlace},
        {"another user's file", [](Facts& f) { f.ownerIsCallers = false; }, RewriteMethod::inPlace},
        {"another user's file, as root",
         [](Facts& f) { f.ownerIsCallers = f.groupIsCallers = false, f.callerMayGiveAnyOwner = true; },
         RewriteMethod::byRename},
        {"a group not the caller's", [](Facts& f) { f.groupIsCallers = false; }, RewriteMethod::inPlace},
        {"no folder found", [](Facts& f) { f.folderFound = false; }, RewriteMethod::inPlace},
        {"mounted on its own", [](Facts& f) { f.sameDeviceAsFolder = false; }, RewriteMethod::inPlace},
        {"a folder the caller may not write", [](Facts& f) { f.folderWritable = false; }, RewriteMethod::inPlace},
        {"an append-only folder", [](Facts& f) { f.folderAppendOnly = true; }, RewriteMethod::inPlace},
        {"a second link, as root",
         [](Facts& f) { f.links = 2, f.callerMayGiveAnyOwner = true; },
         RewriteMethod::inPlace},
        {"flags that a new file cannot take", [](Facts& f) { f.identityCopyable = false; }, RewriteMethod::inPlace},
        {"a rename that lets another run in (Wine)", [](Facts& f) { f.renameKeepsRunsOut = false; },
         RewriteMethod::inPlace},
        {"the caller's own output, as root",
         [](Facts& f) { f.callersStream = f.callerMayGiveAnyOwner = true; },
         RewriteMethod::inPlace},
        {"a pipe", [](Facts& f) { f.kind = Facts::Kind::stream; }, RewriteMethod::stream},
    };
    for (const auto& c : cases) {
        Facts facts;
        c.change(facts);
        const RewritePlan plan = planRewrite(facts);
        EXPECT_EQ(plan.method, c.method) << c.situation;
        EXPECT_EQ(plan.reason.empty(), c.method == RewriteMethod::byRename) << c.situation << ": " << plan.reason;
    }
    // A script is read through the handle that writes it: one that is the caller's own
    // stream is refused.
    Facts script;
    script.callersStream = script.callersStandardStream = true;
    EXPECT_EQ(planRewrite(script, TargetOpen::rewrite).method, RewriteMethod::refused);
    EXPECT_EQ(planRewrite(Facts(), TargetOpen::rewrite).method, RewriteMethod::byRename);
}

TEST_F(FileSystem, PlanOfARewriteFollowsWhatTheFileSystemReports) {
    write("plain.nsi", "text");
    write("linked.nsi", "text");
    fs::create_hard_link(file("linked.nsi"), file("second-name.nsi"));
    write("read-only.nsi", "text");
    fs::permissions(file("read-only.nsi"), fs::perms::all, fs::perm_options::remove);
    fs::permissions(file("read-only.nsi"), fs::perms::owner_read, fs::perm_options::add);
    fs::create_directory(file("folder"));
#ifndef _WIN32
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
#endif
#ifdef _WIN32
    // Under Wine a rename would give the lock up before the new file is in place.
    const RewriteMethod plain = isWine() ? RewriteMethod::inPlace : RewriteMethod::byRename;
#else
    const RewriteMethod plain = RewriteMethod::byRename;
#endif
    const struct {
        const char* name;
        RewriteMethod method;
        bool hasReason;
    } cases[] = {
        {"plain.nsi", plain, plain == RewriteMethod::inPlace},
        {"missing.nsi", RewriteMethod::byRename, false},
        {"no-such-folder/out.txt", RewriteMethod::refused, true},
        {"linked.nsi", RewriteMethod::inPlace, true},
        {"folder", RewriteMethod::refused, true},
#ifndef _WIN32
        {"pipe", RewriteMethod::refused, true},  // whether a reader holds it cannot be seen
#else
        {"read-only.nsi", RewriteMethod::refused, true},  // as root, POSIX would allow it
#endif
    };
    for (const auto& c : cases) {
        const RewritePlan plan = planRewrite(path(c.name));
        EXPECT_EQ(plan.method, c.method) << c.name;
        EXPECT_EQ(!plan.reason.empty(), c.hasReason) << c.name << ": " << plan.reason;
    }
#ifndef _WIN32
    EXPECT_EQ(planRewrite(u"/dev/null").method, RewriteMethod::stream);
#endif
    // Planning changes nothing.
    EXPECT_EQ(read("plain.nsi"), "text");
    EXPECT_FALSE(fs::exists(file("missing.nsi")));
}

#ifndef _WIN32
// What a caller may not write is refused, and said why: a read-only file, a new file in a
// folder that it may not write. Judged as a user without root (nobody, when the test runs
// as root), for whom the kernel refuses them.
TEST_F(FileSystem, PlanOfWhatTheCallerMayNotWriteIsRefused) {
    write("read-only.txt", "text");
    fs::create_directory(file("locked"));
    ASSERT_EQ(chmod(file("read-only.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(file("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    const char* names[] = {"read-only.txt", "locked/out.txt"};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        int refused = 0;
        for (const char* name : names) refused += planRewrite(path(name)).method == RewriteMethod::refused;
        _exit(refused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "of the two, only this many were refused";
    ASSERT_EQ(chmod(file("locked").c_str(), 0755), 0);
    EXPECT_FALSE(fs::exists(file("locked/out.txt")));
}
#endif

TEST_F(FileSystem, InputFileTellsARegularFile) {
    write("script.nsi", "text");
    fs::create_directory(file("folder"));
    InputFile script(path("script.nsi"));
    EXPECT_TRUE(script.isOpen());
    EXPECT_TRUE(script.isRegularFile());
    EXPECT_EQ(script.size(), 4u);
    EXPECT_FALSE(InputFile(path("missing.nsi")).isOpen());
#ifndef _WIN32
    EXPECT_FALSE(InputFile(u"/dev/zero").isOpen());  // a device could be read for ever
    EXPECT_FALSE(isFileReadable(u"/dev/zero"));
#else
    EXPECT_FALSE(InputFile(u"NUL").isOpen());
    EXPECT_FALSE(isFileReadable(u"COM1"));
#endif
}

}  // namespace
}  // namespace instconf
