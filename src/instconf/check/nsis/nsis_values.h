#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/check/findings.h"
#include "instconf/check/nsis/nsis_landings.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// What the values do to an NSIS script's build.
struct NsisVerdict {
    bool breaksBuild = false;  // a value that makensis reads otherwise than its text
    bool leftUndone = false;   // a placeholder stays in a file that the script includes
};

// Names each value that makensis would not read as its text, in the NSIS script at path
// (script: its text in UTF-8) filled with replacements (the five in the table's order,
// values in UTF-8): where its placeholder stands (a quote that ends the string, a line
// break, spaces outside quotes, a backslash at a line's end) and where it lands once the
// script's defines and includes are resolved, which the report says how (a $ as makensis
// reads it there, a version that is not X.X.X.X of numbers up to 65535, a value used outside
// quotes where a preprocessor line is split by it, characters beyond ASCII in an ANSI
// installer, a line longer than makensis reads), and each placeholder that stays in a file
// the script includes. Each problem
// once per placeholder, at the line where it is used, or else where the placeholder first
// occurs. includer: judge the script within the script that includes it.
NsisVerdict reportNsisValues(const std::string& name, const WideString& path, std::string_view script,
                             const std::vector<Replacement>& replacements, const NsisBuild& build,
                             const std::optional<NsisIncluder>& includer, Findings& found);

// The problem of a version that lands in VIProductVersion or VIFileVersion, or "": makensis
// takes four numbers parted by dots, each kept modulo 65536, and ignores what follows them.
std::string versionProblem(const std::string& version);

}  // namespace instconf
