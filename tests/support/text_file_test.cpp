/*
 * Tests reading a file into UTF-16 text and writing it back, by comparing raw bytes on disk with
 * what readTextFile() and writeTextFile() take and give. The first tests cover the encoding,
 * including bytes that are not valid UTF-8 and characters cut between pieces. The others cover
 * what a write does to its target: a failed one must leave the old content and no extra file, and
 * a successful one must keep permission bits, links and pipes. Where a test needs a resource limit
 * or another user, it forks, and the child reports through its exit code.
 */
#include "instconf/support/input_file.h"
#include "instconf/support/text_file.h"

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
    // A text-mode stream on Windows would drop the \r when reading and add one when writing, so
    // this fails if either side translates line ends.
    write("crlf.txt", "a\r\nb");
    bool ok = false;
    const WideString text = readTextFile(path("crlf.txt"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, u"a\r\nb");
    ASSERT_TRUE(writeTextFile(path("crlf.txt"), text));
    EXPECT_EQ(read("crlf.txt"), "a\r\nb");
}

TEST_F(TextFile, WritesExactlyTheUtf8Bytes) {
    ASSERT_TRUE(writeTextFile(path("e.txt"), u"\u00E9"));
    EXPECT_EQ(read("e.txt"), "\xC3\xA9");  // no byte-order mark, no terminator
    bool ok = false;
    EXPECT_EQ(readTextFile(path("e.txt"), ok), u"\u00E9");
    EXPECT_TRUE(ok);

    // The surrogate pair D83D DE00 is the single character U+1F600 and must become one sequence of
    // four bytes, not two of three.
    ASSERT_TRUE(writeTextFile(path("astral.txt"), u"\xD83D\xDE00"));
    EXPECT_EQ(read("astral.txt"), "\xF0\x9F\x98\x80");
}

TEST_F(TextFile, LoneSurrogateIsWrittenAsReplacementCharacter) {
    // D800 is a high surrogate followed by z, so it forms no pair; U+FFFD, the bytes EF BF BD,
    // takes its place and the z is kept.
    ASSERT_TRUE(writeTextFile(path("s.txt"), u"a\xD800z"));
    EXPECT_EQ(read("s.txt"), "a\xEF\xBF\xBDz");
}

TEST_F(TextFile, MissingFileFailsAndEmptyFileIsEmptyText) {
    bool ok = false;
    // A missing file and an empty one both give empty text, so ok alone tells them apart.
    EXPECT_EQ(readTextFile(path("missing.txt"), ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(isFileReadable(path("missing.txt")));

    write("empty.txt", "");
    EXPECT_EQ(readTextFile(path("empty.txt"), ok), u"");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(isFileReadable(path("empty.txt")));
}

TEST_F(TextFile, DirectoryIsNoText) {
    fs::create_directory(file("folder"));
    bool ok = false;
    EXPECT_EQ(readTextFile(path("folder"), ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writeTextFile(path("folder"), u"text"));
    EXPECT_TRUE(fs::is_directory(file("folder")));
}

TEST_F(TextFile, WritingIntoMissingDirectoryCreatesNothing) {
    EXPECT_FALSE(writeTextFile(path("no-such-dir/out.txt"), u"text"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(TextFile, NewContentReplacesLongerOldContentWhole) {
    // Writing three bytes over the start without cutting the file would leave 997 old ones behind.
    write("out.txt", std::string(1000, 'o'));
    ASSERT_TRUE(writeTextFile(path("out.txt"), u"new"));
    EXPECT_EQ(read("out.txt"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});  // no temporary file left

    ASSERT_TRUE(writeTextFile(path("out.txt"), u""));
    EXPECT_EQ(read("out.txt"), "");
}

TEST_F(TextFile, NonAsciiPathReachesTheSameFile) {
    // The literal is split before the e because a hexadecimal escape takes every hex digit that
    // follows: \x9Fe would be read as one value too large for a char.
    const std::string name = "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt";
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
    // After the 256 single values come a byte-order mark that is not at the start, a valid
    // four-byte character, and ED A0 80, a surrogate encoded as UTF-8. The last is invalid:
    // decoded to a plain D800 it would be written back as EF BF BD, so its three bytes must be
    // carried singly.
    bytes += "\xEF\xBB\xBF\xF0\x9F\x98\x80\xED\xA0\x80";
    write("all.bin", bytes);
    bool ok = false;
    const WideString text = readTextFile(path("all.bin"), ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(writeTextFile(path("all.bin"), text));
    EXPECT_EQ(read("all.bin"), bytes);
}

// Large files are read and written in pieces of a megabyte: characters cut by the piece
// boundaries must come through whole.
TEST_F(TextFile, CharactersAcrossPieceBoundariesSurvive) {
    std::string bytes;
    // Each cut is an absolute offset, reached by padding with a. The four-byte character starts
    // one, two and three bytes before a megabyte boundary, so it is split 1+3, 2+2 and 3+1.
    for (std::size_t cut : {(1u << 20) - 1, (2u << 20) - 2, (3u << 20) - 3}) {
        bytes.resize(cut, 'a');
        bytes += "\xF0\x9F\x98\x80";
    }
    bytes += "\xC3";  // an unfinished character at the very end
    write("large.txt", bytes);
    bool ok = false;
    const WideString text = readTextFile(path("large.txt"), ok);
    ASSERT_TRUE(ok);
    // Everything before the first cut is ASCII, so the index in the text equals the byte offset.
    EXPECT_EQ(text.substr((1u << 20) - 1, 3), u"\xD83D\xDE00" u"a");
    // A byte that cannot be decoded is held as DC00 plus its value, here DC00 + C3 = DCC3, which
    // lets the writer restore it.
    EXPECT_EQ(text.back(), u'\xDCC3');
    ASSERT_TRUE(writeTextFile(path("large.txt"), text));
    EXPECT_EQ(read("large.txt"), bytes);

    WideString pairs(1u << 18, u'x');
    // The pair occupies units 262143 and 262144, one on each side of the boundary. Encoded
    // separately, the halves would come out as two replacement characters.
    pairs.insert((1u << 18) - 1, u"\xD83D\xDE00");  // straddles the first piece of text written
    ASSERT_TRUE(writeTextFile(path("pairs.txt"), pairs));
    EXPECT_EQ(read("pairs.txt"), std::string((1u << 18) - 1, 'x') + "\xF0\x9F\x98\x80" + "x");
}

#ifndef _WIN32
// The native build only: Windows has no file-size limit to set from inside the process.
// The end-to-end tests run the .exe under Wine with one.
TEST_F(TextFile, WriteThatFailsPartWayLeavesTheOldFile) {
    write("out.txt", "old content");
    // The limit would hold for the rest of the test process, so only a child takes it on.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process at the limit; ignored, it lets the write fail
        // with an error that writeTextFile() can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 65536 bytes against a limit of 4096: the write gets started before it fails.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeTextFile(path("out.txt"), WideString(65536, u'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
    EXPECT_EQ(read("out.txt"), "old content");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});
}

TEST_F(TextFile, ReplacedFileKeepsItsPermissionBits) {
    write("script.nsi", "old");
    ASSERT_EQ(chmod(file("script.nsi").c_str(), 0640), 0);
    ASSERT_TRUE(writeTextFile(path("script.nsi"), u"new"));
    struct stat status;
    ASSERT_EQ(stat(file("script.nsi").c_str(), &status), 0);
    // The mask drops the file type and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(TextFile, SymbolicLinkIsWrittenThroughAndKept) {
    write("real.txt", "old");
    // A relative target is resolved from the link's own folder, so both links point beside
    // themselves.
    fs::create_symlink("real.txt", file("link.txt"));
    fs::create_symlink("missing-target.txt", file("dangling.txt"));
    ASSERT_TRUE(writeTextFile(path("link.txt"), u"new"));
    ASSERT_TRUE(writeTextFile(path("dangling.txt"), u"created"));
    EXPECT_TRUE(fs::is_symlink(file("link.txt")));
    EXPECT_EQ(read("real.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(file("dangling.txt")));
    EXPECT_EQ(read("missing-target.txt"), "created");
}

// In a folder that anyone may write to, so that only the file's own permission stops the
// write; run as an unprivileged user (nobody, when the tests run as root).
TEST_F(TextFile, FileThatCannotBeOpenedForWritingIsNotReplaced) {
    write("locked.txt", "old");
    ASSERT_EQ(chmod(file("locked.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir().c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nobody = 65534;
        // The group goes first: once the user is no longer root, setgid() would be refused.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        _exit(writeTextFile(path("locked.txt"), u"new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was replaced; 2: could not become another user";
    EXPECT_EQ(read("locked.txt"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"locked.txt"});
}

// A pipe, like /dev/stdout, cannot be replaced by a new file: it is written into. One
// without a reader fails at once instead of waiting for one.
TEST_F(TextFile, PipesAreWrittenInPlace) {
    const fs::path pipe = file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(writeTextFile(path("pipe"), u"nobody reads this"));

    // The reader must be open before the write, and O_NONBLOCK lets it open without waiting for a
    // writer. The 16 bytes fit in the pipe's buffer, so one thread can write and then read.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeTextFile(path("pipe"), u"through the pipe"));
    // Zero-filled, so that the received bytes end in a terminator for the string comparison.
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 16);
    close(reader);
    EXPECT_STREQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
}
#else
TEST_F(TextFile, ReadOnlyFileIsNotReplaced) {
    write("locked.txt", "old");
    // With no write bit left, Windows marks the file read-only.
    fs::permissions(file("locked.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(writeTextFile(path("locked.txt"), u"new"));
    EXPECT_EQ(read("locked.txt"), "old");
}
#endif

}  // namespace
}  // namespace instconf
