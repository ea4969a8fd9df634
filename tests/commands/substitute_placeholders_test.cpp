#include "instconf/commands/substitute_placeholders.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "instconf/support/file_replacement.h"
#include "instconf/support/utf8.h"
#include "test_support.h"

namespace instconf {
namespace {

namespace fs = std::filesystem;

const std::string allFive = "<installer><component cid=\"com.installer.appconfigures\">"
                            "<item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>"
                            "<item name=\"ns_app_internalname\" value=\"NorthwindNotes\"/>"
                            "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>"
                            "<item name=\"ns_app_publisher\" value=\"Northwind GmbH\"/>"
                            "<item name=\"ns_app_legal\" value=\"&#xA9; 2026\"/>"
                            "</component></installer>";

class SubstitutePlaceholders : public test::TempDirTest {
protected:
    CommandResult substitute(const std::string& config, const std::string& text) const {
        return substitutePlaceholders({u"-nsconfig", path(config), path(text)});
    }
};

TEST_F(SubstitutePlaceholders, FillsEachPlaceholderWithItsSetting) {
    write("config.xml", allFive);
    // ns_app_version is empty and ns_app_publisher is absent; both leave their placeholders,
    // including the PRODUCT_VERSION_VALUE that the display name brings in. The legal value brings
    // in its own placeholder and the display name's, and these stay too.
    write("partial.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                         "<item name=\"ns_app_displayname\" value=\"App PRODUCT_VERSION_VALUE\"/>"
                         "<item name=\"ns_app_version\" value=\"\"/>"
                         "<item name=\"ns_app_legal\" value=\"PRODUCT_LEGAL_VALUE and PRODUCT_DISPLAY_NAME_VALUE\"/>"
                         "</component></installer>");
    const struct {
        const char* what;
        const char* config;
        std::string text, expected;
    } cases[] = {
        {"all five, at every occurrence, other bytes kept", "config.xml",
         "\xEF\xBB\xBFN=PRODUCT_DISPLAY_NAME_VALUE I=PRODUCT_INTERNAL_NAME_VALUE\r\nV=PRODUCT_VERSION_VALUE/"
         "PRODUCT_VERSION_VALUE P=PRODUCT_PUBLISHER_VALUE L=PRODUCT_LEGAL_VALUE caf\xE9",
         "\xEF\xBB\xBFN=Northwind Notes I=NorthwindNotes\r\nV=3.2.1.0/3.2.1.0 P=Northwind GmbH L=\xC2\xA9 2026 caf\xE9"},
        {"other letter case is no placeholder", "config.xml", "product_version_value PRODUCT_VERSION_VALUe",
         "product_version_value PRODUCT_VERSION_VALUe"},
        {"missing and empty settings leave their placeholders; values are not searched again", "partial.xml",
         "PRODUCT_DISPLAY_NAME_VALUE|PRODUCT_PUBLISHER_VALUE|PRODUCT_LEGAL_VALUE",
         "App PRODUCT_VERSION_VALUE|PRODUCT_PUBLISHER_VALUE|PRODUCT_LEGAL_VALUE and PRODUCT_DISPLAY_NAME_VALUE"},
        {"empty text", "config.xml", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, as the call before it has filled the file.
        write("setup.nsi", c.text);
        EXPECT_TRUE(substitute(c.config, "setup.nsi"));
        EXPECT_EQ(read("setup.nsi"), c.expected);
    }
    // A temporary file left beside the script would appear in this list.
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "partial.xml", "setup.nsi"}));
}

using test::utf16;

// A script with a UTF-16 byte-order mark is filled in its own encoding; without one it is
// bytes, in which a UTF-16 placeholder is none.
TEST_F(SubstitutePlaceholders, FillsAUtf16ScriptInItsOwnEncoding) {
    write("config.xml", allFive);
    // A byte that is not UTF-8 cannot go into UTF-16 as itself.
    write("latin.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                       "<item name=\"ns_app_legal\" value=\"\xA9 2026\"/></component></installer>");
    const std::u16string_view script =
        u"Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n; \u00A9 \xD83D\xDE00\r\nLegal \"PRODUCT_LEGAL_VALUE\"\r\n";
    const std::u16string_view filled =
        u"Name \"Northwind Notes\"\r\n; \u00A9 \xD83D\xDE00\r\nLegal \"\u00A9 2026\"\r\n";
    // latin.xml has no display name, so that placeholder stays. Its lone byte A9 is not valid
    // UTF-8 and comes out as U+FFFD, the replacement character.
    const std::u16string_view latinFilled =
        u"Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n; \u00A9 \xD83D\xDE00\r\nLegal \"\uFFFD 2026\"\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // The added 01 makes the length odd, and this half unit has to come back unchanged at the
        // end.
        write("setup.nsi", mark + utf16(script, bigEndian) + "\x01");
        EXPECT_TRUE(substitute("config.xml", "setup.nsi"));
        EXPECT_EQ(read("setup.nsi"), mark + utf16(filled, bigEndian) + "\x01");
        write("setup.nsi", mark + utf16(script, bigEndian));
        EXPECT_TRUE(substitute("latin.xml", "setup.nsi"));
        EXPECT_EQ(read("setup.nsi"), mark + utf16(latinFilled, bigEndian));
        // Without the mark the script is searched as bytes. Zero bytes separate the letters of
        // PRODUCT_, so the 8-bit placeholder is not found; the call succeeds and the bytes stay.
        write("setup.nsi", utf16(script, bigEndian));
        EXPECT_TRUE(substitute("config.xml", "setup.nsi"));
        EXPECT_EQ(read("setup.nsi"), utf16(script, bigEndian));
    }
}

TEST_F(SubstitutePlaceholders, TextWithoutPlaceholdersIsWrittenBackAsItWas) {
    write("config.xml", allFive);
    write("setup.nsi", "Name \"Something\"\n");
    const test::Snapshot before = snapshot("setup.nsi");
    EXPECT_TRUE(substitute("config.xml", "setup.nsi"));
    EXPECT_EQ(read("setup.nsi"), before.content);
    // Equal content could also mean that the file was not written. The later time shows that the
    // write takes place even when nothing was replaced.
    EXPECT_GT(fs::last_write_time(file("setup.nsi")), before.modified);
}

TEST_F(SubstitutePlaceholders, FailuresLeaveTheTextFileUntouched) {
    write("config.xml", allFive);
    write("malformed.xml", "<installer><component>");
    write("other-top.xml", "<configuration/>");
    fs::create_directory(file("folder.nsi"));
    write("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n");
    const test::Snapshot before = snapshot("setup.nsi");
    const WideString config = path("config.xml"), text = path("setup.nsi");
    const WideString nul(1, u'\0');  // the system would take a name only to it
    const std::vector<WideString> failures[] = {
        {u"-nsconfig", config},                                // two entries
        {u"-nsconfig", config, text, u"extra"},                // four entries
        {u"-nsconfig", path("missing.xml"), text},             // no configuration document
        {u"-nsconfig", config, path("missing.nsi")},           // no text file
        {u"-nsconfig", path("malformed.xml"), text},           // not XML
        {u"-nsconfig", path("other-top.xml"), text},           // no "installer"
        {u"-nsconfig", config, path("folder.nsi")},            // a directory cannot be read as text
        {u"-nsconfig", config, text + nul + u".bak"},          // a NUL in the script's path
        {u"-nsconfig", config + nul + u".bak", text},          // a NUL in the document's path
    };
    for (const std::vector<WideString>& arguments : failures) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(substitutePlaceholders(arguments));
        expectUntouched(before);
    }
    EXPECT_TRUE(fs::is_empty(file("folder.nsi")));
}

// A path names the file the system knows by it, or is a fault of the arguments: bytes that
// are not UTF-8 name a file on Linux and none on Windows; a lone surrogate would reach
// Linux as U+FFFD, the name of another file.
TEST_F(SubstitutePlaceholders, APathThatNamesNoFileIsAFaultOfTheArguments) {
    write("config.xml", allFive);
    const std::string config = encodeText(path("config.xml"));
    const std::string notUtf8 = encodeText(path("")) + "\xFF.nsi";
#ifdef _WIN32
    EXPECT_EQ(substitutePlaceholders(config, notUtf8).fault, CommandResult::Fault::arguments);
#else
    test::writeBytes(notUtf8, "v=PRODUCT_VERSION_VALUE\n");
    EXPECT_TRUE(substitutePlaceholders(config, notUtf8));
    EXPECT_EQ(test::readBytes(notUtf8), "v=3.2.1.0\n");
    write("\xEF\xBF\xBD.nsi", "v=PRODUCT_VERSION_VALUE\n");  // U+FFFD
    const test::Snapshot before = snapshot("\xEF\xBF\xBD.nsi");
    EXPECT_EQ(substitutePlaceholders(path("config.xml"), path("") + u"\xD800.nsi").fault,
              CommandResult::Fault::arguments);
    expectUntouched(before);
#endif
}

TEST_F(SubstitutePlaceholders, WriterFailureIsTheResult) {
    write("config.xml", allFive);
    write("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n");
    const test::Snapshot before = snapshot("setup.nsi");
    EXPECT_FALSE(runWhereWritingFails("setup.nsi", [&] { return substitute("config.xml", "setup.nsi").done(); }));
    expectUntouched(before);
}

#ifndef _WIN32
// The descriptors of this process that lead to path and may write it.
int writersOf(const fs::path& path) {
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code gone;  // the iterator's own descriptor, or one closed meanwhile
        if (fs::read_symlink(entry.path(), gone) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string field;
        unsigned long flags = 0;
        while (info >> field && field != "flags:") {}
        if (info >> std::oct >> flags && (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY) ++count;
    }
    return count;
}

// Two threads on one script take turns: a fill that starts while another writer of the
// process holds the script waits for it, and then fills what that writer left, as a run
// that started after it would. The other writer here is the test's own replacement, held
// until the fill has opened the script to write it.
TEST_F(SubstitutePlaceholders, AFillOnAnotherThreadWaitsForTheWriterBeforeIt) {
    write("config.xml", allFive);
    write("setup.nsi", "v=PRODUCT_VERSION_VALUE\n");
    CommandResult result;
    std::atomic<bool> ended{false};
    std::thread fill;
    {
        FileReplacement first(path("setup.nsi"), TargetOpen::rewrite);
        ASSERT_TRUE(first.isOpen());
        const int ownDescriptors = writersOf(file("setup.nsi"));
        fill = std::thread([&] {
            result = substitute("config.xml", "setup.nsi");
            ended = true;
        });
        // The fill has opened the script to write it: it waits for the lock from now on.
        while (!ended && writersOf(file("setup.nsi")) == ownDescriptors) std::this_thread::yield();
        EXPECT_TRUE(first.write("first=PRODUCT_VERSION_VALUE\n"));
        EXPECT_TRUE(first.commit());
    }
    fill.join();
    EXPECT_TRUE(result.done()) << result.reason;
    EXPECT_EQ(read("setup.nsi"), "first=3.2.1.0\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "setup.nsi"}));
}

#endif

// Two threads on two scripts at once both fill theirs.
TEST_F(SubstitutePlaceholders, TwoThreadsFillTwoScriptsAtOnce) {
    write("config.xml", allFive);
    write("first.nsi", "v=PRODUCT_VERSION_VALUE\n");
    write("second.nsi", "n=PRODUCT_DISPLAY_NAME_VALUE\n");
    CommandResult first, second;
    std::thread other([&] { second = substitute("config.xml", "second.nsi"); });
    first = substitute("config.xml", "first.nsi");
    other.join();
    EXPECT_TRUE(first.done()) << first.reason;
    EXPECT_TRUE(second.done()) << second.reason;
    EXPECT_EQ(read("first.nsi"), "v=3.2.1.0\n");
    EXPECT_EQ(read("second.nsi"), "n=Northwind Notes\n");
}

}  // namespace
}  // namespace instconf
