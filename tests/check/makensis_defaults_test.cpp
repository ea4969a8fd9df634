/*
 * Checks what makensisDefaultsFrom takes from the symbols makensis lists about itself, and the
 * sentence describeDefaults makes of it. Sample outputs stand in for a run of makensis; where they
 * give no usable answer, NSIS's own defaults must remain.
 */
#include "instconf/check/makensis_defaults.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

TEST(MakensisDefaults, ReadsWhatHeaderInfoLists) {
    const MakensisDefaults unicode = makensisDefaultsFrom(
        "Size of first header is 28 bytes.\n\nDefined symbols: __GLOBAL__,NSIS_CHAR_SIZE=2,NSIS_MAX_STRLEN=1024,"
        "NSIS_UNICODE,NSIS_UNICODE_MAKENSIS,NSIS_VERSION=v3.08-3+deb12u1,NSISDIR=/usr/share/nsis\n");
    EXPECT_TRUE(unicode.asked);
    EXPECT_TRUE(unicode.unicode);
    // The limit counts the closing null, so the sentence below speaks of 1023 characters.
    EXPECT_EQ(unicode.maxStringLength, 1024u);
    EXPECT_EQ(unicode.version, "v3.08-3+deb12u1");
    EXPECT_EQ(describeDefaults(unicode),
              "makensis v3.08-3+deb12u1 builds Unicode by default, strings of up to 1023 characters");

    // NSIS_UNICODE_MAKENSIS says how makensis itself was built, not what it builds.
    const MakensisDefaults ansi = makensisDefaultsFrom(
        "Defined symbols: NSIS_CHAR_SIZE=1,NSIS_MAX_STRLEN=8192,NSIS_UNICODE_MAKENSIS,NSIS_VERSION=v3.10\r\n");
    EXPECT_TRUE(ansi.asked);
    EXPECT_FALSE(ansi.unicode);
    EXPECT_EQ(ansi.maxStringLength, 8192u);
    // The version is the last symbol here, so the line break behind it must not end up in the
    // text.
    EXPECT_EQ(describeDefaults(ansi), "makensis v3.10 builds ANSI by default, strings of up to 8191 characters");
}

TEST(MakensisDefaults, AssumesNsisOwnWithoutAnAnswer) {
    // No output, no list of symbols, and a list whose lengths are no number or zero: in each case
    // 1024 stands. A length of zero could not even hold the closing null.
    for (const char* output : {"", "Error: unknown option\n", "Defined symbols: NSIS_MAX_STRLEN=x,NSIS_MAX_STRLEN=0"}) {
        const MakensisDefaults defaults = makensisDefaultsFrom(output);
        EXPECT_FALSE(defaults.unicode) << output;
        EXPECT_EQ(defaults.maxStringLength, 1024u) << output;
    }
    EXPECT_FALSE(makensisDefaultsFrom("").asked);
    EXPECT_EQ(describeDefaults(MakensisDefaults{}),
              "assumed NSIS's own defaults, an ANSI installer unless the script says Unicode true, strings of up to "
              "1023 characters");
}

}  // namespace
}  // namespace instconf
