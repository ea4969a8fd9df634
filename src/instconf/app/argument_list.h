#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// The arguments after the program's own path; element 0 is the command word.
using ArgumentList = std::vector<WideString>;

// The list from a POSIX argv: argv[1..argc), decoded from UTF-8 byte for byte.
ArgumentList argumentsFromArgv(int argc, const char* const* argv);

}  // namespace instconf
