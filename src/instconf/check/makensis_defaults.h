#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace instconf {

// What the makensis at hand builds when a script does not say otherwise, in its own words
// (the symbols that "makensis -HDRINFO" lists).
struct MakensisDefaults {
    bool asked = false;    // makensis answered; else NSIS's own defaults are assumed
    bool unicode = false;  // NSIS_UNICODE: a script without "Unicode" builds a Unicode installer
    // NSIS_MAX_STRLEN: the characters a string of the installer holds at run time, its
    // closing zero included.
    std::size_t maxStringLength = 1024;
    std::string version;  // NSIS_VERSION ("v3.08"), "" when not asked
};

// The defaults that -HDRINFO's output lists, NSIS's own for what it does not list; not
// asked when the output lists no symbols.
MakensisDefaults makensisDefaultsFrom(std::string_view headerInfo);

// Asks the makensis on the PATH, anew on every call; without one (or without an answer)
// NSIS's own defaults: ANSI, 1024.
MakensisDefaults askMakensisDefaults();

// "makensis v3.08 builds Unicode by default, strings of up to 1023 characters", or the
// defaults that were assumed.
std::string describeDefaults(const MakensisDefaults& defaults);

}  // namespace instconf
