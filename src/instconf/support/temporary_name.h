#pragma once

#include <cstdint>

#include "instconf/support/wide_string.h"

namespace instconf {

// The name of a temporary file that the writer makes beside its target: ".instconf-"
// followed by eight hexadecimal digits of salt and ".tmp". Its length does not depend on
// the target's name, so that any name the file system accepts can be rewritten.
WideString temporaryName(std::uint32_t salt);

// A temporary name with a salt of its own for each call and each process: for one attempt
// at creating a file exclusively, which a collision makes the caller repeat.
WideString freshTemporaryName();

// True when name (a file name, not a path) has that form: a file left behind by a run
// that was killed, which nothing uses again.
bool isTemporaryName(const WideString& name);

}  // namespace instconf
