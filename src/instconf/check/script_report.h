#pragma once

#include <ostream>
#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

class InstallerConfig;

// True when the bytes, or the file at path, begin with a UTF-16 byte-order mark.
bool beginsAsUtf16(std::string_view bytes);
bool beginsAsUtf16(const WideString& path);

// Reports on the script at path what "-nsconfig" would do with it, given the loaded
// document (null when instconf would stop before the script): whether it can be read and
// rewritten, and how, how often each placeholder occurs, and which would remain after
// the fill. True when instconf would fill it completely.
bool reportScript(const WideString& path, const InstallerConfig* config, std::ostream& out);

}  // namespace instconf
