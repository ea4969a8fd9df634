#pragma once

#include <string>

namespace instconf {

// Text as the tool holds it in memory: UTF-16 code units, compared exactly.
using WideString = std::u16string;

}  // namespace instconf
