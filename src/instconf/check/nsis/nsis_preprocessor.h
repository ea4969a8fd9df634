#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace instconf {

// The comments that tag each line of the judged script, and of the script that includes it,
// with the line's number, so that a resolved line tells where it was written.
constexpr std::string_view scriptLineTag = " ;Jqxl";
constexpr std::string_view includerLineTag = " ;Jqxo";

// makensis's own bounds: "too many levels of includes (10 max)", "insert depth is limited
// to 50 macros".
constexpr int maxIncludeDepth = 10;
constexpr int maxMacroDepth = 50;

// A script resolved by the checker itself, where makensis is not at hand.
struct PreprocessedScript {
    std::string text;  // the lines that makensis compiles, defines put in
    // The first preprocessor line (its scriptLineTag's number, 0 when untagged) that
    // a value's words split into more words than its stand-in without them, and that line.
    std::size_t splitLine = 0;
    bool splitInIncluder = false;  // the line is the includer's
    std::string splitReason;
    std::vector<std::string> included;  // each file an !include read, as found
    std::vector<std::string> notRead;   // each file an !include names that was not read, and why
    std::vector<std::size_t> skippedLines;  // the tagged lines in branches not taken
    // Why the reading stopped before the script's end (an expansion past the bound), or "".
    std::string cutShort;
};

// The script resolved as makensis would: !define (with defines, the build's "NAME=VALUE"
// first; a define used in its own value is left as its words, as makensis leaves it),
// !undef, !include looked for in folders (the script's first; absolute, /NONFATAL,
// /CHARSET=, wildcards), !addincludedir, !macro and !insertmacro (also through a define),
// !searchparse, !searchreplace, and of !ifdef, !ifndef, !if, !ifmacrodef and !else the
// branches that the defines select; other ! commands are dropped. values: each placeholder's value, whose
// stand-in (see standIn) the script holds; commands: the build's -X commands, one a line,
// read before the script. It always ends: includes and macros as deep as makensis takes
// them, and all it reads and makes bounded by the script's size.
PreprocessedScript preprocessNsis(std::string_view script, std::vector<std::filesystem::path> folders,
                                  const std::vector<std::string>& defines, const std::vector<std::string>& values,
                                  std::string_view commands = {});

// The FILE of an !include's arguments ([/NONFATAL] [/CHARSET=NAME] FILE), quotes taken off.
std::string includedFileName(std::string_view arguments);

}  // namespace instconf
