#pragma once

#include <map>
#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// The attributes of one item element, by name; a name given twice keeps its later value.
using ConfigItem = std::map<WideString, WideString>;

// The items of one component, in document order.
using ConfigItemList = std::vector<ConfigItem>;

}  // namespace instconf
