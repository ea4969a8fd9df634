#pragma once

#include "instconf/app/argument_list.h"

namespace instconf {

// A command takes the whole argument list after the program's path, its own word first,
// and checks its arguments itself.
using Command = bool (*)(const ArgumentList& arguments);

// The command whose word is exactly word ("-nsconfig", "-getconfigure"), or null.
Command findCommand(const WideString& word);

// Runs the command named by arguments[0] and returns its result; false for an empty list
// or a word that names no command.
bool dispatchCommand(const ArgumentList& arguments);

}  // namespace instconf
