#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// What the system would refuse of a write that makes newSize bytes the content of the file
// at path (or of a new file there), each in a few words with the cause: an append-only or
// immutable file, a program that is running, the caller's file-size limit, too little room
// on the disk for what grows (a disk without room for a second copy is written in place).
// Empty when none is seen.
// Only the moment of the write tells the rest: another program that fills the disk or
// changes the file meanwhile.
std::vector<std::string> writeObstacles(const WideString& path, std::uint64_t newSize);

}  // namespace instconf
