#include "instconf/support/temporary_name.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

TEST(TemporaryName, IsShortAndRecognisedAgain) {
    for (const std::uint32_t salt : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        const WideString name = temporaryName(salt);
        EXPECT_EQ(name.size(), 22u);
        EXPECT_TRUE(isTemporaryName(name));
    }
    EXPECT_EQ(temporaryName(0xDEADBEEFu), u".instconf-deadbeef.tmp");
    EXPECT_NE(temporaryName(1), temporaryName(2));
}

TEST(TemporaryName, UsersFilesAreNotTakenForOne) {
    const WideString names[] = {
        u"setup.nsi",
        u".instconf-deadbeef.tm",    // cut short
        u".instconf-deadbeef.tmp~",  // an editor's backup of one
        u".instconf-DEADBEEF.tmp",   // other letter case
        u".instconf-deadbeeg.tmp",   // not a hexadecimal digit
        u"instconf-deadbeef.tmp",    // no leading dot
        u".setup.nsi.1234-0.tmp",    // some other program's scheme
    };
    for (const WideString& name : names) EXPECT_FALSE(isTemporaryName(name)) << std::string(name.begin(), name.end());
}

}  // namespace
}  // namespace instconf
