#pragma once

#include <string>
#include <vector>

#include "instconf/commands/command_result.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// "-nsconfig CONFIG TEXTFILE": replaces the five product placeholders of TEXTFILE
// ("PRODUCT_VERSION_VALUE", ...) with the application settings of CONFIG and writes the
// file back in place, in its own encoding (see scriptBytes). A setting that is missing or
// empty leaves its placeholder. Done only when TEXTFILE was written; when not, it is as it
// was, unless the disk failed in the middle of an overwrite in place (see FileReplacement).
CommandResult substitutePlaceholders(const WideString& configPath, const WideString& scriptPath);
// The same with the paths in UTF-8, as the system names the files on Linux (any bytes
// reach it unchanged, see decodeText).
CommandResult substitutePlaceholders(const std::string& configPath, const std::string& scriptPath);
// The command's whole argument list, its word first: any other number of arguments is a
// fault of the arguments.
CommandResult substitutePlaceholders(const std::vector<WideString>& arguments);

}  // namespace instconf
