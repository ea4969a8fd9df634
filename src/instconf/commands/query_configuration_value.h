#pragma once

#include <string>
#include <vector>

#include "instconf/commands/command_result.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// "-getconfigure CONFIG NAME OUTFILE": writes the value of the application setting NAME
// as the whole content of OUTFILE (UTF-8, no byte-order mark, no line end; empty when the
// setting is missing). Done once OUTFILE holds it; on a failure before the writer began
// OUTFILE is not touched, and a writer that failed leaves it as it was.
CommandResult queryConfigurationValue(const WideString& configPath, const WideString& settingName,
                                      const WideString& outputPath);
// The same in UTF-8, the paths as the system names the files on Linux (any bytes reach it
// unchanged, see decodeText).
CommandResult queryConfigurationValue(const std::string& configPath, const std::string& settingName,
                                      const std::string& outputPath);
// The command's whole argument list, its word first: any other number of arguments is a
// fault of the arguments.
CommandResult queryConfigurationValue(const std::vector<WideString>& arguments);

}  // namespace instconf
