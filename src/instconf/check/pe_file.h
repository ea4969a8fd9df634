#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "instconf/check/version_resource.h"

// The version resource in a Windows program file (the PE format), found by the file's own
// tables as the loader finds it. Only what leads to it is read: the headers, the section
// table, the resource directories and the blocks they name; never the payload that an
// installer carries after them.
namespace instconf {

// count bytes of the file from offset: fewer only at its end; none on an error.
using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t count)>;

// The most that is read of one file. An installer that makensis builds needs a few KB; a
// file whose tables would lead further is refused.
constexpr std::size_t peReadLimit = 4u << 20;

// The version resource of the program file of size bytes that read reads, with every
// language's strings of the first version resource. None with failure set to why: the file
// is larger than 4 GiB or is not a Windows program (both told before anything past its first
// 64 bytes is read), its tables do not fit in it or lead past peReadLimit, it cannot be read,
// or it has no version resource.
std::optional<VersionResource> readProgramVersion(std::uint64_t size, const ReadAt& read, std::string& failure);

}  // namespace instconf
