#pragma once

#include "support/wide_string.h"

namespace instconf {

// source with every occurrence of placeholder, left to right and not overlapping, replaced
// by value; inserted values are not searched again. An empty placeholder matches nothing.
WideString replaceAll(const WideString& source, const WideString& placeholder, const WideString& value);

// The same, built by appending to result after clearing it, so that its memory serves again
// from one call to the next: for a text of hundreds of megabytes, fresh memory costs more
// than the copying.
void replaceAll(const WideString& source, const WideString& placeholder, const WideString& value, WideString& result);

}  // namespace instconf
