#pragma once

#include <string>

#include "instconf/support/wide_string.h"

namespace instconf {

// The whole file at path, decoded from UTF-8 byte for byte (see decodeText). Sets ok to
// true on success and leaves it untouched when the file cannot be opened or read; an
// existing empty file is a success with an empty text.
WideString readTextFile(const WideString& path, bool& ok);

// Why writeTextFile did not write, as the writer says it (see FileReplacement::whyNotWritten).
struct WriteFailure {
    bool refused = false;  // the file may not be written at all: nothing was begun
    std::string reason;
};

// Makes the UTF-8 encoding of text the whole content of the file at path, no byte-order
// mark added, the way FileReplacement writes (see there), creating a missing file: on false
// a file is as it was, unless it is a pipe or a device, or the disk failed in the middle of
// an overwrite in place. On false, failure (where given) says why.
bool writeTextFile(const WideString& path, const WideString& text, WriteFailure* failure = nullptr);

}  // namespace instconf
