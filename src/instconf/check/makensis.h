#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf {

// How a run of makensis ended, and what it wrote.
struct MakensisRun {
    bool ran = false;     // makensis was found and ended by itself
    bool stopped = true;  // it ended with a status other than 0
    std::string output;   // its standard output
    std::string errors;   // its standard error
    std::string why;      // why it did not run ("makensis is not on the PATH"), when it did not
};

// The makensis on the PATH run with arguments (UTF-8, after the program's own name) in
// folder ("" for the current one), with input on its standard input.
MakensisRun runMakensis(const std::vector<std::string>& arguments, std::string_view input, const WideString& folder);

// The script as makensis preprocesses it: "makensis -NOCD -SAFEPPO OPTIONS -" in folder, the
// script on its standard input, options (UTF-8, such as "-DNAME=VALUE") before it, prints
// every line with its !define, !include and !if resolved and runs no !system or !execute.
inline MakensisRun preprocessWithMakensis(std::string_view script, const WideString& folder,
                                          const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"-NOCD", "-SAFEPPO"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.emplace_back("-");
    return runMakensis(arguments, script, folder);
}

}  // namespace instconf
