#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "instconf/support/wide_string.h"

// Files for the fuzz targets, in a folder of the process's own that is removed at exit.
namespace instconf::fuzz {

// Writes the bytes as the file name in that folder and returns its path.
WideString writeInput(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string readFile(const std::string& name);
// How many entries the folder holds.
std::size_t entryCount();

}  // namespace instconf::fuzz
