#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

// The script as makensis preprocesses it: "makensis -NOCD -SAFEPPO -" in folder, the script
// on its standard input, prints every line with its !define, !include and !if resolved and
// runs no !system or !execute. None when makensis is not on the PATH or stops (an !error).
std::optional<std::string> preprocessWithMakensis(std::string_view script, const WideString& folder);

}  // namespace instconf
