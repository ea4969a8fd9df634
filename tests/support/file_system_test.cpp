/*
 * Tests how a rewrite of a file is planned and how a file is opened for reading, on real entries
 * in a test folder. One test lays out a file for each situation and compares the method and the
 * presence of a reason that planRewrite() gives with a table. The other checks that InputFile
 * accepts a regular file and turns away a missing name and a device.
 */
#include "support/file_system.h"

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

TEST_F(FileSystem, PlanOfARewriteFollowsWhatTheFileSystemReports) {
    write(u"plain.nsi", "text");
    write(u"linked.nsi", "text");
    // The second name raises the link count to two: a rename would give the new content to
    // linked.nsi alone and leave second-name.nsi with the old.
    fs::create_hard_link(dir() / "linked.nsi", dir() / "second-name.nsi");
    write(u"read-only.nsi", "text");
    // Clearing every bit first leaves owner-read alone, whatever mode the file was created with.
    fs::permissions(dir() / "read-only.nsi", fs::perms::all, fs::perm_options::remove);
    fs::permissions(dir() / "read-only.nsi", fs::perms::owner_read, fs::perm_options::add);
    fs::create_directory(dir() / "folder");
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir() / "pipe").c_str(), 0600), 0);
#endif
    const struct {
        WideString name;
        RewriteMethod method;
        // A reason goes with each method except byRename.
        bool hasReason;
    } cases[] = {
        {u"plain.nsi", RewriteMethod::byRename, false},
        {u"missing.nsi", RewriteMethod::byRename, false},
        {u"linked.nsi", RewriteMethod::inPlace, true},
        {u"folder", RewriteMethod::refused, true},
#ifndef _WIN32
        {u"pipe", RewriteMethod::stream, true},
#else
        {u"read-only.nsi", RewriteMethod::refused, true},  // as root, POSIX would allow it
#endif
    };
    for (const auto& c : cases) {
        const RewritePlan plan = planRewrite(path(c.name));
        EXPECT_EQ(plan.method, c.method) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(!plan.reason.empty(), c.hasReason) << std::string(c.name.begin(), c.name.end()) << ": " << plan.reason;
    }
    // Planning changes nothing.
    EXPECT_EQ(read(u"plain.nsi"), "text");
    // missing.nsi is planned as byRename, yet asking must not create it.
    EXPECT_FALSE(fs::exists(dir() / "missing.nsi"));
}

TEST_F(FileSystem, InputFileTellsARegularFile) {
    write(u"script.nsi", "text");
    fs::create_directory(dir() / "folder");
    InputFile file(path(u"script.nsi"));
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(file.isRegularFile());
    EXPECT_EQ(file.size(), 4u);
    EXPECT_FALSE(InputFile(path(u"missing.nsi")).isOpen());
#ifndef _WIN32
    EXPECT_FALSE(InputFile(u"/dev/zero").isOpen());  // a device could be read for ever
    EXPECT_FALSE(canOpenForReading(u"/dev/zero"));
#else
    EXPECT_FALSE(InputFile(u"NUL").isOpen());
    EXPECT_FALSE(canOpenForReading(u"COM1"));
#endif
}

}  // namespace
}  // namespace instconf
