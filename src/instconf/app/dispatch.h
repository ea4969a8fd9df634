#pragma once

#include <vector>

#include "instconf/commands/command_result.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// Runs the command whose word is exactly arguments[0] ("-nsconfig", "-getconfigure"), with
// the whole list (an ArgumentList), and returns its result; a fault of the arguments for an
// empty list or a word that names no command.
CommandResult dispatchCommand(const std::vector<WideString>& arguments);

}  // namespace instconf
