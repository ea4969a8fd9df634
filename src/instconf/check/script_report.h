#pragma once

#include <ostream>
#include <string_view>

#include "instconf/commands/script_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class InstallerConfig;

// The UTF-16 that the bytes, or the start of the file at path, look like without a
// byte-order mark (instconf does not read them so), or ScriptEncoding::bytes.
ScriptEncoding unmarkedUtf16(std::string_view bytes);
ScriptEncoding unmarkedUtf16(const WideString& path);

// Reports on the script at path what "-nsconfig" would do with it, given the loaded
// document (null when instconf would stop before the script): whether it can be read and
// rewritten, and how, how often each placeholder occurs, and which would remain after
// the fill. True when instconf would fill it completely.
bool reportScript(const WideString& path, const InstallerConfig* config, std::ostream& out);

}  // namespace instconf
