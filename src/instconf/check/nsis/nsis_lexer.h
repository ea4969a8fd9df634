#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace instconf {

// True when text[at] starts an escape "$\X" ("$\"", "$\n"), three bytes that never end an
// NSIS string. "$$" is none: makensis ends "x$$\"" at its last quote.
bool startsNsisEscape(std::string_view text, std::size_t at);

// Each logical line of an NSIS script as makensis reads it: a line ending in a backslash
// goes on in the next (a ';' comment too), and a
// "/* */" comment, which opens at the start of a word outside quotes and ends at the first
// "*/" (they do not nest), is a blank. A ';' or '#' comment stays, for the tokens to end at.
void forEachNsisLine(std::string_view text, const std::function<void(const std::string&)>& take);

// The next token of rest as makensis splits a line: quotes taken off ("$\"" inside them is
// no end), none at a comment; rest goes on after it.
std::string nextNsisToken(std::string_view& rest);

}  // namespace instconf
