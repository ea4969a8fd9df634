#pragma once

#include <cstddef>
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

// How long makensis runs before the check says that it waits for it, and what it says
// then, on standard error: a large script takes makensis many seconds.
constexpr int makensisQuietMilliseconds = 2000;
inline std::string waitingForMakensis(std::size_t inputBytes) {
    if (inputBytes == 0) return "instconf-check: waiting for makensis...\n";
    const bool large = inputBytes >= 1000000;
    return "instconf-check: waiting for makensis to read the script (" +
           std::to_string((inputBytes + (large ? 999999 : 999)) / (large ? 1000000 : 1000)) + (large ? " MB" : " KB") +
           ")...\n";
}

// The makensis on the PATH run with arguments (UTF-8, after the program's own name) in
// folder ("" for the current one), with input on its standard input. Says on standard
// error once what it waits for, when makensis takes longer than makensisQuietMilliseconds.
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
