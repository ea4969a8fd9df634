#include "support/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_support.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace instconf {
namespace {

namespace fs = std::filesystem;
using TextFile = test::TempDirTest;

TEST_F(TextFile, CarriageReturnsAndLineFeedsPassUnchanged) {
    write(u"crlf.txt", "a\r\nb");
    bool ok = false;
    const WideString text = readTextFile(path(u"crlf.txt"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, u"a\r\nb");
    ASSERT_TRUE(writeTextFile(path(u"crlf.txt"), text));
    EXPECT_EQ(read(u"crlf.txt"), "a\r\nb");
}

TEST_F(TextFile, WritesExactlyTheUtf8Bytes) {
    ASSERT_TRUE(writeTextFile(path(u"e.txt"), u"\u00E9"));
    EXPECT_EQ(read(u"e.txt"), "\xC3\xA9");  // no byte-order mark, no terminator
    bool ok = false;
    EXPECT_EQ(readTextFile(path(u"e.txt"), ok), u"\u00E9");
    EXPECT_TRUE(ok);

    ASSERT_TRUE(writeTextFile(path(u"astral.txt"), u"\xD83D\xDE00"));
    EXPECT_EQ(read(u"astral.txt"), "\xF0\x9F\x98\x80");
}

TEST_F(TextFile, LoneSurrogateIsWrittenAsReplacementCharacter) {
    ASSERT_TRUE(writeTextFile(path(u"s.txt"), u"a\xD800z"));
    EXPECT_EQ(read(u"s.txt"), "a\xEF\xBF\xBDz");
}

TEST_F(TextFile, MissingFileFailsAndEmptyFileIsEmptyText) {
    bool ok = false;
    EXPECT_EQ(readTextFile(path(u"missing.txt"), ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(isFileReadable(path(u"missing.txt")));

    write(u"empty.txt", "");
    EXPECT_EQ(readTextFile(path(u"empty.txt"), ok), u"");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(isFileReadable(path(u"empty.txt")));
}

TEST_F(TextFile, DirectoryIsNoText) {
    fs::create_directory(dir() / "folder");
    bool ok = false;
    EXPECT_EQ(readTextFile(path(u"folder"), ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writeTextFile(path(u"folder"), u"text"));
    EXPECT_TRUE(fs::is_directory(dir() / "folder"));
}

TEST_F(TextFile, WritingIntoMissingDirectoryCreatesNothing) {
    EXPECT_FALSE(writeTextFile(path(u"no-such-dir/out.txt"), u"text"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(TextFile, NewContentReplacesLongerOldContentWhole) {
    write(u"out.txt", std::string(1000, 'o'));
    ASSERT_TRUE(writeTextFile(path(u"out.txt"), u"new"));
    EXPECT_EQ(read(u"out.txt"), "new");
    EXPECT_EQ(entries(), std::vector<WideString>{u"out.txt"});  // no temporary file left

    ASSERT_TRUE(writeTextFile(path(u"out.txt"), u""));
    EXPECT_EQ(read(u"out.txt"), "");
}

TEST_F(TextFile, NonAsciiPathReachesTheSameFile) {
    const WideString name = u"Gr\u00F6\u00DFe \u65E5\u672C \xD83D\xDE00.txt";
    ASSERT_TRUE(writeTextFile(path(name), u"x"));
    EXPECT_EQ(read(name), "x");
    EXPECT_TRUE(isFileReadable(path(name)));
    bool ok = false;
    EXPECT_EQ(readTextFile(path(name), ok), u"x");
    EXPECT_TRUE(ok);
}

TEST_F(TextFile, EveryByteOfAFileSurvivesReadAndWrite) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\xEF\xBB\xBF\xF0\x9F\x98\x80\xED\xA0\x80";
    write(u"all.bin", bytes);
    bool ok = false;
    const WideString text = readTextFile(path(u"all.bin"), ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(writeTextFile(path(u"all.bin"), text));
    EXPECT_EQ(read(u"all.bin"), bytes);
}

// Large files are read and written in pieces of a megabyte: characters cut by the piece
// boundaries must come through whole.
TEST_F(TextFile, CharactersAcrossPieceBoundariesSurvive) {
    std::string bytes;
    for (std::size_t cut : {(1u << 20) - 1, (2u << 20) - 2, (3u << 20) - 3}) {
        bytes.resize(cut, 'a');
        bytes += "\xF0\x9F\x98\x80";
    }
    bytes += "\xC3";  // an unfinished character at the very end
    write(u"large.txt", bytes);
    bool ok = false;
    const WideString text = readTextFile(path(u"large.txt"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(text.substr((1u << 20) - 1, 3), u"\xD83D\xDE00" u"a");
    EXPECT_EQ(text.back(), u'\xDCC3');
    ASSERT_TRUE(writeTextFile(path(u"large.txt"), text));
    EXPECT_EQ(read(u"large.txt"), bytes);

    WideString pairs(1u << 18, u'x');
    pairs.insert((1u << 18) - 1, u"\xD83D\xDE00");  // straddles the first piece of text written
    ASSERT_TRUE(writeTextFile(path(u"pairs.txt"), pairs));
    EXPECT_EQ(read(u"pairs.txt"), std::string((1u << 18) - 1, 'x') + "\xF0\x9F\x98\x80" + "x");
}

#ifndef _WIN32
// The native build only: Windows has no file-size limit to set from inside the process.
// The end-to-end tests run the .exe under Wine with one.
TEST_F(TextFile, WriteThatFailsPartWayLeavesTheOldFile) {
    write(u"out.txt", "old content");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeTextFile(path(u"out.txt"), WideString(65536, u'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
    EXPECT_EQ(read(u"out.txt"), "old content");
    EXPECT_EQ(entries(), std::vector<WideString>{u"out.txt"});
}

TEST_F(TextFile, ReplacedFileKeepsItsPermissionBits) {
    write(u"script.nsi", "old");
    ASSERT_EQ(chmod((dir() / "script.nsi").c_str(), 0640), 0);
    ASSERT_TRUE(writeTextFile(path(u"script.nsi"), u"new"));
    struct stat status;
    ASSERT_EQ(stat((dir() / "script.nsi").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(TextFile, SymbolicLinkIsWrittenThroughAndKept) {
    write(u"real.txt", "old");
    fs::create_symlink("real.txt", dir() / "link.txt");
    fs::create_symlink("missing-target.txt", dir() / "dangling.txt");
    ASSERT_TRUE(writeTextFile(path(u"link.txt"), u"new"));
    ASSERT_TRUE(writeTextFile(path(u"dangling.txt"), u"created"));
    EXPECT_TRUE(fs::is_symlink(dir() / "link.txt"));
    EXPECT_EQ(read(u"real.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(dir() / "dangling.txt"));
    EXPECT_EQ(read(u"missing-target.txt"), "created");
}

// In a folder that anyone may write to, so that only the file's own permission stops the
// write; run as an unprivileged user (nobody, when the tests run as root).
TEST_F(TextFile, FileThatCannotBeOpenedForWritingIsNotReplaced) {
    write(u"locked.txt", "old");
    ASSERT_EQ(chmod((dir() / "locked.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir().c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nobody = 65534;
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        _exit(writeTextFile(path(u"locked.txt"), u"new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was replaced; 2: could not become another user";
    EXPECT_EQ(read(u"locked.txt"), "old");
    EXPECT_EQ(entries(), std::vector<WideString>{u"locked.txt"});
}

// A pipe, like /dev/stdout, cannot be replaced by a new file: it is written into. One
// without a reader fails at once instead of waiting for one.
TEST_F(TextFile, PipesAreWrittenInPlace) {
    const fs::path pipe = dir() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(writeTextFile(path(u"pipe"), u"nobody reads this"));

    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeTextFile(path(u"pipe"), u"through the pipe"));
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 16);
    close(reader);
    EXPECT_STREQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
}
#else
TEST_F(TextFile, ReadOnlyFileIsNotReplaced) {
    write(u"locked.txt", "old");
    fs::permissions(dir() / "locked.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(writeTextFile(path(u"locked.txt"), u"new"));
    EXPECT_EQ(read(u"locked.txt"), "old");
}
#endif

}  // namespace
}  // namespace instconf
