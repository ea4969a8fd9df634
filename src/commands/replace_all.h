#pragma once

#include "support/wide_string.h"

namespace instconf {

// source with every occurrence of placeholder, left to right and not overlapping, replaced
// by value; inserted values are not searched again. An empty placeholder matches nothing.
WideString replaceAll(const WideString& source, const WideString& placeholder, const WideString& value);

}  // namespace instconf
