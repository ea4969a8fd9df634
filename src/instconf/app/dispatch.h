#pragma once

#include "instconf/app/argument_list.h"
#include "instconf/commands/command.h"

namespace instconf {

// The command whose word is exactly word ("-nsconfig", "-getconfigure"), or null.
Command findCommand(const WideString& word);

// Runs the command named by arguments[0] and returns its result; false for an empty list
// or a word that names no command.
bool dispatchCommand(const ArgumentList& arguments);

}  // namespace instconf
