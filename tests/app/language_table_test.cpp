#include "instconf/app/language_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace instconf {
namespace {

// The table's names are written in UTF-8 in its source; here they are escapes, which no
// compiler can misread: a compiler that took that source for another encoding fails here.
TEST(LanguageTable, HoldsTheNineLanguagesInOrder) {
    const std::vector<LanguageEntry> expected = {
        {0, u"en", u"English", u"locals_en.ts"},
        {1, u"zh_CN", u"\u7B80\u4F53\u4E2D\u6587", u"locals_zh_CN.ts"},
        {2, u"zh_TW", u"\u7E41\u9AD4\u4E2D\u6587", u"locals_zh_TW.ts"},
        {3, u"ru", u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439", u"locals_ru.ts"},
        {4, u"ja", u"\u65E5\u672C\u8A9E", u"locals_ja.ts"},
        {5, u"ko", u"\uD55C\uAD6D\uC778", u"locals_ko.ts"},
        {6, u"fr", u"Fran\u00E7ais", u"locals_fr.ts"},
        {7, u"de", u"Deutsch", u"locals_de.ts"},
        {8, u"es", u"espa\u00F1ol", u"locals_es.ts"},
    };
    ASSERT_EQ(languageTable.size(), 9u);
    auto row = languageTable.begin();
    for (std::size_t i = 0; i < expected.size(); ++i, ++row) {
        EXPECT_EQ(row->id, static_cast<std::int32_t>(i));
        EXPECT_EQ(row->id, expected[i].id);
        EXPECT_EQ(row->code, expected[i].code) << i;
        EXPECT_EQ(row->displayName, expected[i].displayName) << i;
        EXPECT_EQ(row->translationFile, expected[i].translationFile) << i;
    }
}

}  // namespace
}  // namespace instconf
