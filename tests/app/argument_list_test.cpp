/*
 * Checks that argv becomes UTF-16 arguments without the program's name, and that the count alone
 * decides where the list ends.
 */
#include "instconf/app/argument_list.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

TEST(ArgumentList, SkipsTheProgramAndDecodesEachArgument) {
    // The byte 0xFF is never valid UTF-8 and comes out as 0xDC80 + 0x7F = 0xDCFF.
    const char* argv[] = {"/usr/bin/instconf", "-getconfigure", "my config.xml", "\xC3\xA9", "\xFF", ""};
    EXPECT_EQ(argumentsFromArgv(6, argv),
              (ArgumentList{u"-getconfigure", u"my config.xml", u"\u00E9", u"\xDCFF", u""}));
    EXPECT_TRUE(argumentsFromArgv(1, argv).empty());
    EXPECT_TRUE(argumentsFromArgv(0, argv).empty());
}

}  // namespace
}  // namespace instconf
