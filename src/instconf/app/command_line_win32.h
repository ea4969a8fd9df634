#pragma once

#include <string>

#include "instconf/app/argument_list.h"

namespace instconf {

// The arguments after the program path of a Windows command line, split by the rules of
// CommandLineToArgvW.
ArgumentList argumentsFromCommandLine(const WideString& commandLine);

// Appends argument to a command line so that argumentsFromCommandLine (and the C runtime)
// give it back as it is: quoted when it is empty or holds a space, a tab or a quote, with
// the backslashes before a quote, and before the closing quote, doubled.
void appendQuotedArgument(std::wstring& line, const WideString& argument);

}  // namespace instconf
