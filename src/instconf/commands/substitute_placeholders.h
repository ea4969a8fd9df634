#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// "-nsconfig CONFIG TEXTFILE": replaces the five product placeholders of TEXTFILE
// ("PRODUCT_VERSION_VALUE", ...) with the application settings of CONFIG and writes the
// file back in place, in its own encoding (see ScriptEncoding). A setting that is missing or
// empty leaves its placeholder. True only when TEXTFILE was written; on false it is as it
// was, unless the disk failed in the middle of an overwrite in place (see FileReplacement).
bool substitutePlaceholders(const std::vector<WideString>& arguments);

}  // namespace instconf
