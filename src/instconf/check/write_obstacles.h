#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instconf/support/file_replacement.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// What the system would refuse of a write that makes newSize bytes the content of the file
// at path (or of a new file there) by method, each in a few words with the cause: an
// append-only or immutable file, a program that is running, the caller's file-size limit,
// too little room on the disk. Empty when none is seen.
// Only the moment of the write tells the rest: another program that fills the disk or
// changes the file meanwhile.
std::vector<std::string> writeObstacles(const WideString& path, std::uint64_t newSize, RewriteMethod method);

}  // namespace instconf
