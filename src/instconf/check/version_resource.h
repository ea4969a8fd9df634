#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// The version resource of a Windows program: its fixed part and each language's strings.
struct VersionResource {
    using Version = std::array<std::uint16_t, 4>;  // "3.2.1.0": the four numbers
    std::optional<Version> fileVersion;     // of the fixed part, when it has one
    std::optional<Version> productVersion;
    struct StringTable {
        std::string language;  // eight hex digits, language and code page: "040904b0"
        std::vector<std::pair<std::string, WideString>> strings;  // name and value, in file order
    };
    std::vector<StringTable> tables;
};

// The resource read from the block that a version resource is stored as (VS_VERSIONINFO),
// or none when the block is not one. Every language's string table is read.
std::optional<VersionResource> parseVersionBlock(std::string_view block);

// The version resource of the program at path, as the system reads it (GetFileVersionInfoW
// and VerQueryValueW on Windows; elsewhere the file's resource section, as Windows finds
// it). None with failure set to why: the file cannot be read, is not a Windows program, or
// has no version resource.
std::optional<VersionResource> readVersionResource(const WideString& path, std::string& failure);

}  // namespace instconf
