#pragma once

#include "instconf/support/wide_string.h"

namespace instconf {

// The whole file at path, decoded from UTF-8 byte for byte (see decodeText). Sets ok to
// true on success and leaves it untouched when the file cannot be opened or read; an
// existing empty file is a success with an empty text.
WideString readTextFile(const WideString& path, bool& ok);

// Makes the UTF-8 encoding of text the whole content of the file at path, no byte-order
// mark added, the way FileReplacement writes (see there), creating a missing file: on false
// a file is as it was, unless it is a pipe or a device, or the disk failed in the middle of
// an overwrite in place.
bool writeTextFile(const WideString& path, const WideString& text);

}  // namespace instconf
