#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// The arguments after the program's own path; element 0 is the command word.
using ArgumentList = std::vector<WideString>;

// A command takes the whole list, its own word included, and checks its arguments itself.
using Command = bool (*)(const ArgumentList& arguments);

}  // namespace instconf
