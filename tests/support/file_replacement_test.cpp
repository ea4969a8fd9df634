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
