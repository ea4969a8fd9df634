#pragma once

#include <cstdint>
#include <list>

#include "instconf/support/wide_string.h"

namespace instconf {

// One user-interface language of the product.
struct LanguageEntry {
    std::int32_t id;              // the row's position, 0 to 8
    WideString code;              // "en", "zh_CN"
    WideString displayName;       // in the language itself
    WideString translationFile;   // "locals_en.ts"
};

using LanguageTable = std::list<LanguageEntry>;

// The nine languages, built before the entry point runs and destroyed at exit. Neither
// command reads it.
extern const LanguageTable languageTable;

}  // namespace instconf
