#pragma once

#if __cplusplus < 201703L
#error "instconf's headers need C++17 (-std=c++17 or later)"
#endif

#include <string>

namespace instconf {

// Text as the tool holds it in memory: UTF-16 code units, compared exactly.
using WideString = std::u16string;

}  // namespace instconf
