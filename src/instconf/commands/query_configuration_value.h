#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// "-getconfigure CONFIG NAME OUTFILE": writes the value of the application setting NAME
// as the whole content of OUTFILE (UTF-8, no byte-order mark, no line end; empty when the
// setting is missing). True once the document was loaded and the value handed to the
// writer; on every earlier failure OUTFILE is not touched.
bool queryConfigurationValue(const std::vector<WideString>& arguments);

}  // namespace instconf
