#pragma once

#include "instconf/app/argument_list.h"

namespace instconf {

// The arguments after the program path of a Windows command line, split by the rules of
// CommandLineToArgvW.
ArgumentList argumentsFromCommandLine(const WideString& commandLine);

}  // namespace instconf
