#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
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
        {"a pipe", [](Facts& f) { f.kind = Facts::Kind::stream; }, RewriteMethod::stream},
    };
    for (const auto& c : cases) {
        Facts facts;
        c.change(facts);
        const RewritePlan plan = planRewrite(facts);
        EXPECT_EQ(plan.method, c.method) << c.situation;
        EXPECT_EQ(plan.reason.empty(), c.method == RewriteMethod::byRename) << c.situation << ": " << plan.reason;
    }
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
    const struct {
        const char* name;
        RewriteMethod method;
        bool hasReason;
    } cases[] = {
        {"plain.nsi", RewriteMethod::byRename, false},
        {"missing.nsi", RewriteMethod::byRename, false},
        {"linked.nsi", RewriteMethod::inPlace, true},
        {"folder", RewriteMethod::refused, true},
#ifndef _WIN32
        {"pipe", RewriteMethod::stream, true},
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
