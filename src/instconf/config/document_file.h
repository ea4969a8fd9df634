#pragma once

#include <cstddef>
#include <string>

#include "instconf/config/page_memory.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// The largest configuration document that is read, 1 GiB: a larger file, or a pipe that
// goes on past it (`yes |`, say), is unreadable, so that memory stays bounded. A device is
// never read at all.
constexpr std::size_t maxDocumentSize = std::size_t{1} << 30;

// Reads the whole file at path into bytes. False when it cannot be opened or read, or
// holds more than maxDocumentSize bytes; reason then says why (UTF-8).
bool readDocument(const WideString& path, DocumentBytes& bytes, std::string& reason);

}  // namespace instconf
