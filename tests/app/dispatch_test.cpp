#include "app/dispatch.h"

#include <gtest/gtest.h>

#include "commands/query_configuration_value.h"
#include "commands/substitute_placeholders.h"

namespace instconf {
namespace {

TEST(Dispatch, FindsTheTwoCommandWordsExactly) {
    EXPECT_EQ(findCommand(u"-nsconfig"), &substitutePlaceholders);
    EXPECT_EQ(findCommand(u"-getconfigure"), &queryConfigurationValue);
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
        EXPECT_EQ(findCommand(word), nullptr) << std::string(word.begin(), word.end());
    }
}

TEST(Dispatch, EmptyListOrUnknownWordDoesNothing) {
    EXPECT_FALSE(dispatchCommand({}));
    EXPECT_FALSE(dispatchCommand({u"-unknown", u"a", u"b"}));
    // The word is looked for in the first place only.
    EXPECT_FALSE(dispatchCommand({u"config.xml", u"-nsconfig", u"script.nsi"}));
}

TEST(Dispatch, PassesTheCommandsResultOn) {
    // A known word with the wrong number of arguments: the command itself refuses.
    EXPECT_FALSE(dispatchCommand({u"-nsconfig", u"only-one"}));
    EXPECT_FALSE(dispatchCommand({u"-getconfigure", u"a", u"b"}));
}

}  // namespace
}  // namespace instconf
