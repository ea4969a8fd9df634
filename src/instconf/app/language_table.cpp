/*
 * Defines the shared language table. Each id repeats its row's position, counted from 0, so
 * inserting or moving a row means renumbering those after it.
 */
#include "instconf/app/language_table.h"

namespace instconf {

const LanguageTable languageTable = {
    {0, u"en", u"English", u"locals_en.ts"},
    {1, u"zh_CN", u"简体中文", u"locals_zh_CN.ts"},
    {2, u"zh_TW", u"繁體中文", u"locals_zh_TW.ts"},
    {3, u"ru", u"Русский", u"locals_ru.ts"},
    {4, u"ja", u"日本語", u"locals_ja.ts"},
    {5, u"ko", u"한국인", u"locals_ko.ts"},
    {6, u"fr", u"Français", u"locals_fr.ts"},
    {7, u"de", u"Deutsch", u"locals_de.ts"},
    {8, u"es", u"español", u"locals_es.ts"},
};

}  // namespace instconf
