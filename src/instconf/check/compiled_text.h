#pragma once

#include "instconf/support/wide_string.h"

namespace instconf {

// The text that makensis stores for value written in a quoted argument of a line that it
// compiles, as VIAddVersionKey's: each "$\"", "$\'" and "$\`" becomes its quote and "$\t",
// "$\n", "$\r" a tab, a line feed, a carriage return; everything else stays, "$$" and a
// lone "$" included. A "$" that starts no such escape stays even where the next one starts
// one ("$$\t" is "$" and a tab).
WideString compiledText(const WideString& value);

// The text that value reads as in an NSIS string, as the document is written for the
// installer: compiledText, then each "$$" as one "$".
WideString meantText(const WideString& value);

}  // namespace instconf
