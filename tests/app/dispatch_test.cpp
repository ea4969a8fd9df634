#include "instconf/app/dispatch.h"

#include <gtest/gtest.h>

#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"
#include "test_support.h"

namespace instconf {
namespace {

// Each word reaches its own command, which says what it takes.
TEST(Dispatch, FindsTheTwoCommandWordsExactly) {
    EXPECT_EQ(dispatchCommand({u"-nsconfig"}).reason, substitutePlaceholders({u"-nsconfig"}).reason);
    EXPECT_EQ(dispatchCommand({u"-getconfigure"}).reason, queryConfigurationValue({u"-getconfigure"}).reason);
    EXPECT_NE(substitutePlaceholders({u"-nsconfig"}).reason, queryConfigurationValue({u"-getconfigure"}).reason);
}

TEST(Dispatch, AnyOtherWordNamesNoCommand) {
    const WideString words[] = {
        u"",                // empty
        u"-NSCONFIG",       // other letter case
        u"-GetConfigure",   //
        u" -nsconfig",      // leading space
        u"-nsconfig ",      // trailing space
        u"--nsconfig",      // second hyphen
        u"-nsconfigx",      // extra characters
        u"-getconfigur",    // a prefix
        u"nsconfig",        // no hyphen
        u"/nsconfig",       // Windows-style switch
    };
    for (const WideString& word : words) {
        const CommandResult result = dispatchCommand({word, u"a", u"b"});
        EXPECT_EQ(result.fault, CommandResult::Fault::arguments) << ::testing::PrintToString(word);
        EXPECT_EQ(result.reason, "no command word: -nsconfig or -getconfigure") << ::testing::PrintToString(word);
    }
}

TEST(Dispatch, EmptyListOrUnknownWordDoesNothing) {
    // An empty list has no first word to look up and has to be refused like an unknown one.
    EXPECT_FALSE(dispatchCommand({}));
    EXPECT_FALSE(dispatchCommand({u"-unknown", u"a", u"b"}));
    // The word is looked for in the first place only.
    EXPECT_FALSE(dispatchCommand({u"config.xml", u"-nsconfig", u"script.nsi"}));
}

using DispatchTest = test::TempDirTest;

TEST_F(DispatchTest, PassesTheCommandsResultOn) {
    // One setting serves both commands: the query asks for ns_app_version by name, and the fill
    // puts the same value where the script has PRODUCT_VERSION_VALUE.
    write("config.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                        "<item name=\"ns_app_version\" value=\"3.2.1.0\"/></component></installer>");
    write("setup.nsi", "v=PRODUCT_VERSION_VALUE");
    EXPECT_TRUE(dispatchCommand({u"-getconfigure", path("config.xml"), u"ns_app_version", path("out.txt")}));
    EXPECT_EQ(read("out.txt"), "3.2.1.0");
    EXPECT_TRUE(dispatchCommand({u"-nsconfig", path("config.xml"), path("setup.nsi")}));
    // Only the placeholder is replaced; the "v=" before it stays.
    EXPECT_EQ(read("setup.nsi"), "v=3.2.1.0");
    // A known word whose command refuses.
    EXPECT_FALSE(dispatchCommand({u"-nsconfig", path("missing.xml"), path("setup.nsi")}));
    // The document and the name are good here, but the output path is missing.
    EXPECT_FALSE(dispatchCommand({u"-getconfigure", path("config.xml"), u"ns_app_version"}));
}

}  // namespace
}  // namespace instconf
