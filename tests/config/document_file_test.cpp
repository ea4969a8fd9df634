#include "config/document_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "config/installer_config.h"
#include "test_support.h"

namespace instconf {
namespace {

using DocumentFile = test::TempDirTest;

TEST_F(DocumentFile, ReadsTheWholeFileByteForByte) {
    const std::string content = std::string("<installer a=\"\xE9\"/>\0\r\n", 22) + std::string(300000, 'x');
    write(u"config.xml", content);
    write(u"empty.xml", "");
    DocumentBytes bytes;
    std::string reason;
    ASSERT_TRUE(readDocument(path(u"config.xml"), bytes, reason));
    EXPECT_EQ(std::string_view(bytes), content);
    ASSERT_TRUE(readDocument(path(u"empty.xml"), bytes, reason));
    EXPECT_EQ(std::string_view(bytes), "");
}

// A sparse file, so that the test writes next to nothing.
TEST_F(DocumentFile, RefusesADocumentPastOneGibibyte) {
    write(u"larger.xml", "");
    std::filesystem::resize_file(dir() / "larger.xml", maxDocumentSize + 1);
    DocumentBytes bytes;
    std::string reason;
    EXPECT_FALSE(readDocument(path(u"larger.xml"), bytes, reason));
    EXPECT_EQ(reason, "the document is larger than 1 GiB");

    InstallerConfig config;
    EXPECT_FALSE(config.load(path(u"larger.xml")));
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::unreadable);
    EXPECT_EQ(config.loadReport().reason, "the document is larger than 1 GiB");
}

#ifndef _WIN32
// A stream of unknown size is read only as far as the bound: otherwise this would not end.
TEST(DocumentStream, WithoutEndIsRefusedAtTheBound) {
    DocumentBytes bytes;
    std::string reason;
    EXPECT_FALSE(readDocument(u"/dev/zero", bytes, reason));
    EXPECT_EQ(reason, "the document is larger than 1 GiB");
}
#endif

}  // namespace
}  // namespace instconf
