#include "instconf/check/suggestion.h"
#include "instconf/support/characters.h"

#include <algorithm>

namespace instconf {
namespace {

// Edits from one text to the other, where swapping two neighbours counts as one; letter
// case is ignored, as a user does not see it as a slip of the same kind.
std::size_t slips(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = asciiLower(a[i - 1]) == asciiLower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && asciiLower(a[i - 1]) == asciiLower(b[j - 2]) && asciiLower(a[i - 2]) == asciiLower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

bool differsInCaseOnly(std::string_view a, std::string_view b) {
    return a != b && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

std::string probablyMeant(std::string_view word, const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (differsInCaseOnly(word, candidate)) return candidate;
    }
    // A slip or two in a short name, one more for every eight letters of a long one: a
    // nearer guess would miss real slips, a farther one would suggest unrelated names.
    const std::size_t allowed = 2 + word.size() / 8;
    std::string best;
    std::size_t bestSlips = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t count = slips(word, candidate);
        if (count != 0 && count < bestSlips) {
            best = candidate;
            bestSlips = count;
        }
    }
    return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string meant = probablyMeant(word, candidates);
    if (meant.empty()) return {};
    return "; did you mean \"" + meant + "\"" + (differsInCaseOnly(word, meant) ? " (letter case counts)?" : "?");
}

}  // namespace instconf
