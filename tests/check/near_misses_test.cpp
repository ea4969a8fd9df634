#include "instconf/check/near_misses.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

struct MissCase {
    const char* script;
    std::string word;       // the near miss found, "" for none
    std::string meant = {};
    bool otherCase = false;
};

const MissCase missCases[] = {
    {"Name \"PRODUCT_VERSON_VALUE\"", "PRODUCT_VERSON_VALUE", "PRODUCT_VERSION_VALUE"},
    {"Name \"vPRODUCT_VERSON_VALUE\"", "vPRODUCT_VERSON_VALUE", "PRODUCT_VERSION_VALUE"},  // glued before
    {"Name \"PRODUCT_VERSON_VALUEs\"", "PRODUCT_VERSON_VALUEs", "PRODUCT_VERSION_VALUE"},  // glued after
    {"Name \"2PRODUCT_LEGL_VALUE\"", "2PRODUCT_LEGL_VALUE", "PRODUCT_LEGAL_VALUE"},         // a digit glued
    {"Name \"PRODUCT-VERSION-VALUE\"", "PRODUCT-VERSION-VALUE", "PRODUCT_VERSION_VALUE"},
    {"Name \"PRODUCT_VERSION.VALUE\"", "PRODUCT_VERSION.VALUE", "PRODUCT_VERSION_VALUE"},
    {"Name \"PRODUCT VERSION VALUE\"", "PRODUCT VERSION VALUE", "PRODUCT_VERSION_VALUE"},
    {"Name \"PRODUCT_WEBSITE_VALUE\"", "PRODUCT_WEBSITE_VALUE", ""},  // of the form, none meant
    {"; product_version_value", "product_version_value", "PRODUCT_VERSION_VALUE", true},
    {"; vproduct_version_value", "vproduct_version_value", "PRODUCT_VERSION_VALUE"},  // more than the case
    {"!define PRODUCT_VERSION \"1\"", "", ""},        // a real word, only the start of one
    {"Name \"${PRODUCT_VERSION} VALUE\"", "", ""},     // no separator joins across a brace
    {"Name \"xPRODUCT_VERSION_VALUEx\"", "", ""},     // instconf fills the placeholder inside
    {"; the PRODUCT name value", "", ""},             // words of a sentence are not joined
    {"Name \"PRODUCT_VERSION_VALUE\"", "", ""},
    // The script's own names, and words a whole part away from a placeholder.
    {"!define PRODUCT_VERSION_MAJOR 3", "", ""},
    {"; see PRODUCT_PUBLISHER_URL", "", ""},
    {"Name \"PRODUCT_INTERNAL_NAME\"", "", ""},
    {"!define /ifndef PRODUCT_VERSON_VALUE 1", "", ""},
    {"Caption \"${PRODUCT_LEGL_VALUE}\"", "", ""},
    {"Var PRODUCT_NAME_VALUE", "", ""},
    {"!macro PRODUCT_DISPLAYNAME_VALUE\n!macroend", "", ""},
};

TEST(NearMisses, FoundWhereAUserMeantAPlaceholder) {
    for (const MissCase& c : missCases) {
        const std::vector<NearMiss> misses = nearMisses(c.script);
        if (c.word.empty()) {
            EXPECT_TRUE(misses.empty()) << c.script << ": " << (misses.empty() ? "" : misses[0].word);
            continue;
        }
        ASSERT_EQ(misses.size(), 1u) << c.script;
        EXPECT_EQ(misses[0].word, c.word) << c.script;
        EXPECT_EQ(misses[0].meant, c.meant) << c.script;
        EXPECT_EQ(misses[0].otherCase, c.otherCase) << c.script;
        EXPECT_FALSE(misses[0].guess) << c.script;
    }
}

// A word only a few slips from a placeholder, but not of its form, is a guess.
TEST(NearMisses, AGuessIsToldApart) {
    const std::vector<NearMiss> misses = nearMisses("; PRODUCT_VERSION_VALU\nName \"PRODUCT_VERSON_VALUE\"");
    ASSERT_EQ(misses.size(), 2u);
    EXPECT_TRUE(misses[0].guess);
    EXPECT_EQ(misses[0].meant, "PRODUCT_VERSION_VALUE");
    EXPECT_FALSE(misses[1].guess);
}

TEST(NearMisses, CountsEachOnceWithItsFirstLine) {
    const std::vector<NearMiss> misses = nearMisses("a\nPRODUCT-VERSION-VALUE\nPRODUCT-VERSION-VALUE PRODUCT_LEGL_VALUE");
    ASSERT_EQ(misses.size(), 2u);
    EXPECT_EQ(misses[0].line, 2u);
    EXPECT_EQ(misses[0].count, 2u);
    EXPECT_EQ(misses[1].line, 3u);
}

}  // namespace
}  // namespace instconf
