#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace instconf {

// Where a byte of an NSIS script sits, as makensis reads the line.
struct NsisPlace {
    char quote = 0;        // '"', '\'' or '`' inside a quoted string, 0 outside
    bool comment = false;  // after ';' or '#', or inside "/* */"
    std::string command;   // the first word of its line ("!define", "VIAddVersionKey")
    std::size_t line = 1;  // counted from 1
    bool wordStart = false;  // outside quotes, the byte starts a word: a ';', '#' or quote there opens
    bool blockComment = false;  // inside "/* */", which a line break does not end
};

// The places of the bytes at offsets, which ascend, in one pass over the script.
std::vector<NsisPlace> nsisPlaces(std::string_view script, const std::vector<std::size_t>& offsets);
// The same, each place given to visit with its offset's index as it is found.
void forEachNsisPlace(std::string_view script, const std::vector<std::size_t>& offsets,
                      const std::function<void(std::size_t, const NsisPlace&)>& visit);

// What goes wrong when value (UTF-8) takes a placeholder's place at place, each with the
// way to write it instead ("a \" ends the string early: write it as $\\\" in the
// document"); empty when makensis reads the value as its text. lastOnLine: nothing but the
// line's end follows the placeholder, so that a value ending in a backslash joins the next
// line to it. variables: the script's own (Var), which a $ in a string read at run time
// starts as the built-in ones do. following: the byte after the placeholder, 0 at the
// line's end, which a value ending in "$\" escapes.
std::vector<std::string> nsisValueProblems(std::string_view value, const NsisPlace& place, bool lastOnLine = false,
                                           const std::vector<std::string>& variables = {}, char following = '"');

// The name of the variable or constant that the text after a lone $ starts with at run
// time, as makensis matches it (the longest, in any letter case: "$INSTDIRx" is $INSTDIR
// and an x), among the built-in ones and variables; "" when it starts none, and makensis
// keeps the $ and its text (warning 6000).
std::string variableAt(std::string_view afterDollar, const std::vector<std::string>& variables);

// True for the commands whose text makensis takes as it is when it compiles but for "$\"
// escapes, a $ as one and "$$" as two (VIAddVersionKey, OutFile); a run-time string reads
// "$$" as one $ and a lone $ as the start of a variable.
bool takesDollarsAsTheyAre(std::string_view command);

// True when the file name says it is an NSIS script: ".nsi" or ".nsh", also before a
// further suffix (setup.nsi.in).
bool looksLikeNsisScript(std::string_view fileName);

}  // namespace instconf
