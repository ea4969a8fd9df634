#include "instconf/app/language_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace instconf {
namespace {

// The letters of a script, as ranges of the Basic Multilingual Plane.
struct Script {
    const char* name;
    std::vector<std::pair<char16_t, char16_t>> ranges;
};
const Script latin{"Latin", {{u'A', u'Z'}, {u'a', u'z'}, {u'\u00C0', u'\u024F'}}};
const Script cyrillic{"Cyrillic", {{u'\u0400', u'\u04FF'}}};
const Script hanzi{"Han", {{u'\u4E00', u'\u9FFF'}}};
const Script hangul{"Hangul", {{u'\uAC00', u'\uD7A3'}}};

bool writtenIn(const WideString& name, const Script& script) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char16_t c) {
        return std::any_of(script.ranges.begin(), script.ranges.end(),
                           [c](const auto& range) { return c >= range.first && c <= range.second; });
    });
}

// The languages in the product's order, each named in its own script: a compiler that
// read the table's source in another encoding than UTF-8 gives names of other letters.
TEST(LanguageTable, NamesEachLanguageInItsOwnScriptInTheProductsOrder) {
    const struct {
        const char16_t* code;
        const Script& script;
    } languages[] = {{u"en", latin}, {u"zh_CN", hanzi}, {u"zh_TW", hanzi}, {u"ru", cyrillic}, {u"ja", hanzi},
                     {u"ko", hangul}, {u"fr", latin}, {u"de", latin},     {u"es", latin}};
    ASSERT_EQ(languageTable.size(), std::size(languages));
    auto row = languageTable.begin();
    for (const auto& language : languages) {
        EXPECT_EQ(row->code, language.code);
        EXPECT_TRUE(writtenIn(row->displayName, language.script))
            << "the name of " << std::distance(languageTable.begin(), row) << " is not " << language.script.name;
        ++row;
    }
}

// A row's id is its position, and its translation file is named by its code.
TEST(LanguageTable, NumbersTheRowsAndNamesTheirTranslationFiles) {
    std::int32_t position = 0;
    for (const LanguageEntry& row : languageTable) {
        EXPECT_EQ(row.id, position++);
        EXPECT_EQ(row.translationFile, u"locals_" + row.code + u".ts") << row.id;
    }
}

}  // namespace
}  // namespace instconf
