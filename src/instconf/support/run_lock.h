#pragma once

#include <cstdint>

// What both builds must agree on for one run of the writer at a time to hold a file, whether
// the run is native or instconf.exe under Wine (whose server puts its locks on the Unix file).
namespace instconf {

// The byte that a run locks exclusively for its whole length: far beyond any content, so
// that every other program's reads and writes, and a caller's own locks of the content, are
// left alone.
constexpr std::uint64_t runLockByte = 0x7FFFFFFFFFFFFFFEull;

// Windows: the runs that find that byte locked ask one at a time whether a run holds it,
// under a named mutex: this prefix, then the file's volume serial and index.
constexpr char runTurnNamePrefix[] = "Local\\instconf-run-";

}  // namespace instconf
