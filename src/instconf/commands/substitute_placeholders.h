#pragma once

#include "instconf/commands/command.h"

namespace instconf {

// "-nsconfig CONFIG TEXTFILE": replaces the five product placeholders of TEXTFILE
// ("PRODUCT_VERSION_VALUE", ...) with the application settings of CONFIG and writes the
// file back in place. A setting that is missing or empty leaves its placeholder. True only
// when TEXTFILE was written; on false it is as it was (see FileReplacement for the one
// exception, a write in place that fails after its space was reserved).
bool substitutePlaceholders(const std::vector<WideString>& arguments);

}  // namespace instconf
