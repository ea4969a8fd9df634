#pragma once

#include <string>
#include <string_view>

#include "support/wide_string.h"

// Whole-file access, one implementation per platform. Paths are used as given; on POSIX
// they reach the file system as their UTF-8 encoding, on Windows as UTF-16.
namespace instconf {

// True when the file at path can be opened for reading.
bool canOpenForReading(const WideString& path);

// Reads the whole file at path into content; false when it cannot be opened or read
// (a directory, an I/O error), content then unspecified.
bool readFileBytes(const WideString& path, std::string& content);

// Replaces the content of the file at path with content, creating the file if needed.
// The new content goes to a fresh file in the same directory that then takes the old
// one's place, so on false (no permission to write the file, a failed or short write, a
// failed close) the file is exactly as it was and no temporary file is left.
bool writeFileBytes(const WideString& path, std::string_view content);

}  // namespace instconf
