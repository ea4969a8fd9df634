/*
 * Checks character references through the built programs, in values and in setting names. Each
 * binary under test runs -getconfigure on a small document, and the bytes of the output file are
 * compared.
 */
#include "config/character_reference_cases.h"
#include "end_to_end.h"

namespace instconf::test {
namespace {

using CharacterReferences = EndToEnd;

TEST_P(CharacterReferences, GiveTheSameBytesFromEveryBinary) {
    for (const CharacterReferenceCase& c : characterReferenceCases) {
        write("config.xml", appConfig("<item name=\"k\" value=\"" + c.written + "\"/>"));
        run({"-getconfigure", "config.xml", "k", "out.txt"});
        EXPECT_EQ(read("out.txt"), c.expected) << c.what;
    }
}

TEST_P(CharacterReferences, InASettingNameMatchTheNameOnTheCommandLine) {
    // The pair D83D, DE00 is one character, U+1F600, so the command line names it by its four
    // UTF-8 bytes F0 9F 98 80.
    write("config.xml", appConfig(R"(<item name="&#xD83D;&#xDE00;" value="pair"/><item name="&#xE9;t&#xE9;" value="e"/>)"));
    run({"-getconfigure", "config.xml", "\xF0\x9F\x98\x80", "out.txt"});
    EXPECT_EQ(read("out.txt"), "pair");
    run({"-getconfigure", "config.xml", "\xC3\xA9t\xC3\xA9", "out.txt"});
    EXPECT_EQ(read("out.txt"), "e");
}

INSTANTIATE_TEST_SUITE_P(, CharacterReferences, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
