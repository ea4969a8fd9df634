#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/commands/placeholder_stream.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// Names each value that makensis would not read as its text, in the NSIS script at path
// (script: its text in UTF-8) filled with replacements (the five in the table's order,
// values in UTF-8): where its placeholder stands (a quote that ends the string, a line
// break, spaces outside quotes) and where it lands once the script's defines and includes
// are resolved, which the report says how (a $ as makensis reads it there, a version that
// is not X.X.X.X, a value that no spelling serves in both kinds of place). Each problem once
// per placeholder, at the line where the placeholder first occurs. True when there is one.
bool reportNsisValues(const std::string& name, const WideString& path, std::string_view script,
                      const std::vector<Replacement>& replacements, std::ostream& out);

}  // namespace instconf
