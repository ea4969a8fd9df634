#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace instconf {

// The candidate that a user most probably meant by word: one that differs only in letter
// case, else the nearest within a few typing slips (a letter left out, added, swapped or
// mistyped). Empty when none is that near.
std::string probablyMeant(std::string_view word, const std::vector<std::string>& candidates);

// True when a and b are the same ASCII text but for letter case, and not the same.
bool differsInCaseOnly(std::string_view a, std::string_view b);

// "; did you mean "ns_app_version"?", or "" when nothing is near.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace instconf
