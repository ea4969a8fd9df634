#pragma once

#include "instconf/app/argument_list.h"
#include "instconf/commands/command_result.h"

namespace instconf {

// A command takes the whole argument list after the program's path, its own word first,
// and checks its arguments itself.
using Command = CommandResult (*)(const ArgumentList& arguments);

// The command whose word is exactly word ("-nsconfig", "-getconfigure"), or null.
Command findCommand(const WideString& word);

// Runs the command named by arguments[0] and returns its result; a fault of the arguments
// for an empty list or a word that names no command.
CommandResult dispatchCommand(const ArgumentList& arguments);

}  // namespace instconf
