#pragma once

#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

// The text of an NSIS file in UTF-8 as makensis reads it: UTF-16 with a byte-order mark
// decoded (the mark kept, in UTF-8, so that the text still says it is Unicode), any other
// bytes as they are.
std::string nsisText(std::string_view bytes);

// text without the UTF-8 byte-order mark at its start, which means something only at the
// start of a file.
std::string_view withoutByteOrderMark(std::string_view text);

// Reads the NSIS file at path as nsisText gives it, only when it is a regular file: a pipe,
// a device or a folder is not opened, as it could block or never end. False with the
// reason in why otherwise.
bool readNsisFile(const WideString& path, std::string& text, std::string& why);

}  // namespace instconf
