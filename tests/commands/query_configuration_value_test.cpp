#include "instconf/commands/query_configuration_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace instconf {
namespace {

class QueryConfigurationValue : public test::TempDirTest {
protected:
    // ns_app_legal holds a character reference next to raw UTF-8 bytes, so the expected C2 A9
    // shows that the reference is resolved and written as UTF-8.
    void SetUp() override {
        TempDirTest::SetUp();
        write("config.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                            "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>"
                            "<item name=\"ns_app_legal\" value=\"&#xA9; 2026 \xE2\x9C\x93\"/>"
                            "<item name=\"ns_app_empty\" value=\"\"/>"
                            "</component></installer>");
    }

    CommandResult query(const WideString& setting, const std::string& output) const {
        return queryConfigurationValue({u"-getconfigure", path("config.xml"), setting, path(output)});
    }
};

TEST_F(QueryConfigurationValue, WritesTheValuesUtf8BytesAsTheWholeFile) {
    const struct {
        const char16_t* setting;
        const char* expected;
    } cases[] = {
        {u"ns_app_version", "3.2.1.0"},
        {u"ns_app_legal", "\xC2\xA9 2026 \xE2\x9C\x93"},  // no byte-order mark, no line end
        {u"ns_app_missing", ""},                          // a missing setting is written too
        {u"ns_app_empty", ""},
        {u"NS_APP_VERSION", ""},                          // names match in their letter case only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(WideString(c.setting)));
        // 100 bytes are more than the longest expected value, so leftovers of the old content
        // would show.
        write("out.txt", std::string(100, '#'));  // an existing file is replaced whole
        EXPECT_TRUE(query(c.setting, "out.txt"));
        EXPECT_EQ(read("out.txt"), c.expected);
        EXPECT_TRUE(query(c.setting, "new.txt"));
        EXPECT_EQ(read("new.txt"), c.expected);
        // Removed so that the next case creates new.txt afresh and the list of entries after the
        // loop can show that no other file was left behind.
        std::filesystem::remove(file("new.txt"));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "out.txt"}));
}

TEST_F(QueryConfigurationValue, EarlierFailuresLeaveTheOutputFileAlone) {
    write("malformed.xml", "<installer><component cid=\"com.installer.appconfigures\">");
    write("other-top.xml", "<configuration><component cid=\"com.installer.appconfigures\"/></configuration>");
    write("out.txt", "previous");
    const test::Snapshot before = snapshot("out.txt");
    const WideString config = path("config.xml"), out = path("out.txt");
    const WideString nul(1, u'\0');  // the system would take a name only to it
    const std::vector<WideString> failures[] = {
        {u"-getconfigure", config, u"ns_app_version"},                      // three entries
        {u"-getconfigure", config, u"ns_app_version", out, u"extra"},       // five entries
        {u"-getconfigure", path("missing.xml"), u"ns_app_version", out},    // no document
        {u"-getconfigure", config, u"", out},                               // empty setting name
        {u"-getconfigure", config, u"ns_app_version", u""},                 // empty output path
        {u"-getconfigure", path("malformed.xml"), u"ns_app_version", out},  // not XML
        {u"-getconfigure", path("other-top.xml"), u"ns_app_version", out},  // no "installer"
        {u"-getconfigure", config, u"ns_app_version", out + nul + u".bak"},  // a NUL in the output's path
        {u"-getconfigure", config + nul, u"ns_app_version", out},           // a NUL in the document's path
    };
    for (const std::vector<WideString>& arguments : failures) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(queryConfigurationValue(arguments));
        expectUntouched(before);
    }
}

TEST_F(QueryConfigurationValue, WriterFailureIsTheResult) {
    write("out.txt", "previous");
    const test::Snapshot before = snapshot("out.txt");
    EXPECT_FALSE(runWhereWritingFails("out.txt", [&] { return query(u"ns_app_version", "out.txt").done(); }));
    expectUntouched(before);
}

}  // namespace
}  // namespace instconf
