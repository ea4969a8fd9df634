#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// A command takes the whole argument list after the program's path, its own word first,
// and checks its arguments itself.
using Command = bool (*)(const std::vector<WideString>& arguments);

}  // namespace instconf
