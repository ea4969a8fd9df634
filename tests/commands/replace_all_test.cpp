#include "commands/replace_all.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

struct ReplaceCase {
    const char* what;
    WideString source, placeholder, value, expected;
};

const ReplaceCase cases[] = {
    {"no occurrence", u"Name \"APP\"", u"PH", u"x", u"Name \"APP\""},
    {"several occurrences", u"a PH b PH c", u"PH", u"1.0", u"a 1.0 b 1.0 c"},
    {"adjacent occurrences", u"PHPHPH", u"PH", u"x", u"xxx"},
    {"at the very start and end", u"PH middle PH", u"PH", u"[v]", u"[v] middle [v]"},
    {"value holding its own placeholder is inserted once", u"v=PH;", u"PH", u"<PH>", u"v=<PH>;"},
    {"overlapping text is taken left to right", u"PHPH_PH", u"PH_PH", u"x", u"PHx"},
    {"empty value removes the placeholder", u"aPHb", u"PH", u"", u"ab"},
    {"letter case matters", u"ph Ph PH", u"PH", u"x", u"ph Ph x"},
    {"empty source", u"", u"PH", u"x", u""},
    {"empty placeholder matches nothing", u"abc", u"", u"x", u"abc"},
    {"units that share a low byte are told apart", u"\u0141A\u0141 A\u0241 AA", u"A\u0141", u"x", u"\u0141x A\u0241 AA"},
    {"a placeholder cut off by the end stays", u"v=PRODUCT_VERSION_VAL", u"PRODUCT_VERSION_VALUE", u"1", u"v=PRODUCT_VERSION_VAL"},
    {"placeholder longer than the source", u"PH", u"PHPH", u"x", u"PH"},
    {"surrogate pairs and escaped bytes pass", u"\xD83D\xDE00PH\xDCE9", u"PH", u"\u00E9", u"\xD83D\xDE00\u00E9\xDCE9"},
};

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    for (const ReplaceCase& c : cases) EXPECT_EQ(replaceAll(c.source, c.placeholder, c.value), c.expected) << c.what;
}

TEST(ReplaceAll, ReusedResultHoldsOnlyTheNewText) {
    WideString result = u"left over from an earlier and much longer text";
    for (const ReplaceCase& c : cases) {
        replaceAll(c.source, c.placeholder, c.value, result);
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace instconf
