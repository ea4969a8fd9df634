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

// A script resolved by the checker itself, where makensis is not at hand.
struct PreprocessedScript {
    std::string text;  // the lines that makensis compiles, defines put in
    // The first preprocessor line (its scriptLineTag's number, 0 when untagged) that
    // a value's words split into more words than its stand-in without them, and that line.
    std::size_t splitLine = 0;
    bool splitInIncluder = false;  // the line is the includer's
    std::string splitReason;
    std::vector<std::string> included;  // each file an !include read, as found
    std::vector<std::size_t> skippedLines;  // the tagged lines in branches not taken
};

// The script resolved as makensis would: !define (with defines, the build's "NAME=VALUE"
// first), !undef, !include looked for in folders, !addincludedir, !macro and !insertmacro,
// !searchparse, and of !ifdef, !ifndef, !if, !ifmacrodef and !else the branches that the
// defines select; other ! commands are dropped. values: each placeholder's value, whose
// stand-in (see standIn) the script holds.
PreprocessedScript preprocessNsis(std::string_view script, std::vector<std::filesystem::path> folders,
                                  const std::vector<std::string>& defines, const std::vector<std::string>& values);

// The next token of rest as makensis splits a line: quotes taken off ("$\"" inside them is
// no end), none at a comment; rest goes on after it.
std::string nextNsisToken(std::string_view& rest);

}  // namespace instconf
