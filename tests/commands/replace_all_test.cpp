/*
 * Checks ReplaceAll, the stage for a single placeholder, with a StringSink collecting its output.
 * The table test feeds a source in two pieces, cut at each position, and compares the output after
 * finish(); the other test looks at the output between writes to see how much is held back.
 */
#include "instconf/commands/replace_all.h"

#include <gtest/gtest.h>

#include "commands/five_passes.h"

namespace instconf {
namespace {

using test::StringSink;

struct ReplaceCase {
    const char* what;
    std::string source, placeholder, value, expected;
};

// In PHPH_PH the try for PH_PH at byte 0 fails on the third byte, which itself starts the real
// match, so that byte must not be skipped. An empty value deletes the placeholder here, while
// fivePasses() and PlaceholderStream leave it in place.
const ReplaceCase cases[] = {
    {"no occurrence", "Name \"APP\"", "PH", "x", "Name \"APP\""},
    {"several occurrences", "a PH b PH c", "PH", "1.0", "a 1.0 b 1.0 c"},
    {"adjacent occurrences", "PHPHPH", "PH", "x", "xxx"},
    {"at the very start and end", "PH middle PH", "PH", "[v]", "[v] middle [v]"},
    {"value holding its own placeholder is inserted once", "v=PH;", "PH", "<PH>", "v=<PH>;"},
    {"overlapping text is taken left to right", "PHPH_PH", "PH_PH", "x", "PHx"},
    {"a placeholder that overlaps itself", "aaaab aab", "aab", "x", "aax x"},
    {"empty value removes the placeholder", "aPHb", "PH", "", "ab"},
    {"letter case matters", "ph Ph PH", "PH", "x", "ph Ph x"},
    {"empty source", "", "PH", "x", ""},
    {"a placeholder cut off by the end stays", "v=PRODUCT_VERSION_VAL", "PRODUCT_VERSION_VALUE", "1",
     "v=PRODUCT_VERSION_VAL"},
    {"placeholder longer than the source", "PH", "PHPH", "x", "PH"},
    {"any bytes pass", std::string("\xF0\x9F\x98\x80PH\xE9\0\xFF", 9), "PH", "\xC3\xA9",
     std::string("\xF0\x9F\x98\x80\xC3\xA9\xE9\0\xFF", 9)},
};

std::string replaced(const ReplaceCase& c, std::size_t cut, std::size_t capacity) {
    StringSink output;
    ReplaceAll stage(c.placeholder, c.value, output, capacity);
    stage.write(std::string_view(c.source).substr(0, cut));
    stage.write(std::string_view(c.source).substr(cut));
    stage.finish();
    return output.text;
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnceWhereverTheSourceIsCut) {
    for (const ReplaceCase& c : cases) {
        for (std::size_t cut = 0; cut <= c.source.size(); ++cut) {
            for (std::size_t capacity : {0, 1, 1 << 10}) {
                EXPECT_EQ(replaced(c, cut, capacity), c.expected) << c.what << ", cut at " << cut;
            }
        }
    }
}

TEST(ReplaceAll, HoldsBackOnlyATailThatCouldStartThePlaceholder) {
    StringSink output;
    ReplaceAll stage("PRODUCT_VERSION_VALUE", "1.0", output, 64);
    stage.write("v=PRODUCT_VERSION_VALU");
    EXPECT_EQ(output.text, "v=");
    EXPECT_FALSE(stage.isIdle());
    stage.write("E; PRODUCT_");
    EXPECT_EQ(output.text, "v=1.0; ");
    // The x rules out a match, so the 8 held bytes go out ahead of it and the stage is idle again.
    stage.write("x");
    EXPECT_EQ(output.text, "v=1.0; PRODUCT_x");
    EXPECT_TRUE(stage.isIdle());
    stage.write("PRODUCT_VER");
    // No more text can complete the 11 held bytes, so finish() gives them out unchanged.
    stage.finish();
    EXPECT_EQ(output.text, "v=1.0; PRODUCT_xPRODUCT_VER");
}

}  // namespace
}  // namespace instconf
