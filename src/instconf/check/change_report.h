#pragma once

#include <optional>
#include <ostream>

#include "instconf/check/findings.h"
#include <string>

#include "instconf/commands/product_placeholders.h"
#include "instconf/commands/placeholder_stream.h"

namespace instconf {

// --diff of -nsconfig: the change that the fill makes to the script named name, whose bytes
// are script, as a unified diff ("--- name", "+++ name (filled)") on diff; a detail line
// says when there is no change. replacements are in UTF-8: a script in UTF-16 is shown as
// UTF-8 text, which a detail line says.
void showScriptChange(const std::string& name, const std::string& script, TextEncoding encoding,
                      const std::vector<Replacement>& replacements, Findings& found, std::ostream& diff);

// --diff of -getconfigure: the output file's old content (none for a file that is not
// there) and the new one, as a unified diff.
void showOutputChange(const std::string& name, const std::optional<std::string>& old, const std::string& value,
                      Findings& found, std::ostream& diff);

}  // namespace instconf
