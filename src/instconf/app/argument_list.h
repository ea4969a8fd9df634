#pragma once

#include "instconf/commands/command.h"

namespace instconf {

// The list from a POSIX argv: argv[1..argc), decoded from UTF-8 byte for byte.
ArgumentList argumentsFromArgv(int argc, const char* const* argv);

}  // namespace instconf
