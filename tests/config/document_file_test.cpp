#include "instconf/config/document_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "instconf/config/installer_config.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace instconf {
namespace {

using DocumentFile = test::TempDirTest;

TEST_F(DocumentFile, ReadsTheWholeFileByteForByte) {
    const std::string content = std::string("<installer a=\"\xE9\"/>\0\r\n", 22) + std::string(300000, 'x');
    write("config.xml", content);
    write("empty.xml", "");
    DocumentBytes bytes;
    std::string reason;
    ASSERT_TRUE(readDocument(path("config.xml"), bytes, reason));
    EXPECT_EQ(std::string_view(bytes), content);
    ASSERT_TRUE(readDocument(path("empty.xml"), bytes, reason));
    EXPECT_EQ(std::string_view(bytes), "");
}

// A sparse file, so that the test writes next to nothing.
TEST_F(DocumentFile, RefusesADocumentPastOneGibibyte) {
    write("larger.xml", "");
    std::filesystem::resize_file(dir() / "larger.xml", maxDocumentSize + 1);
    DocumentBytes bytes;
    std::string reason;
    EXPECT_FALSE(readDocument(path("larger.xml"), bytes, reason));
    EXPECT_EQ(reason, "the document is larger than 1 GiB");

    InstallerConfig config;
    EXPECT_FALSE(config.load(path("larger.xml")));
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::unreadable);
    EXPECT_EQ(config.loadReport().reason, "the document is larger than 1 GiB");
}

#ifndef _WIN32
// A stream of unknown size is read only as far as the bound: otherwise this would not end.
// (A device such as /dev/zero is refused before a byte is read.)
TEST_F(DocumentFile, EndlessPipeIsRefusedAtTheBound) {
    const std::filesystem::path pipe = dir() / "endless.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(pipe.c_str(), O_WRONLY);
        static const char zeros[1 << 16] = {};
        while (::write(fd, zeros, sizeof zeros) > 0) {
        }
        _exit(0);
    }
    // A writer is there before the read begins: one that comes late is no writer at all.
    const int alsoWriting = open(pipe.c_str(), O_RDWR);
    DocumentBytes bytes;
    std::string reason;
    EXPECT_FALSE(readDocument(path("endless.xml"), bytes, reason));
    EXPECT_EQ(reason, "the document is larger than 1 GiB");
    close(alsoWriting);
    bytes = DocumentBytes();  // a gibibyte given back
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);

    EXPECT_FALSE(readDocument(u"/dev/zero", bytes, reason));
    EXPECT_EQ(reason, "it is a device, not a file");
}
#endif

}  // namespace
}  // namespace instconf
