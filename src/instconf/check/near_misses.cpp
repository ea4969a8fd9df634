#include "instconf/check/near_misses.h"

#include <map>

#include "instconf/check/suggestion.h"
#include "instconf/commands/product_placeholders.h"

namespace instconf {
namespace {

constexpr std::string_view prefix = "PRODUCT_";
constexpr std::string_view suffix = "_VALUE";

bool isWordByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string upper(std::string_view word) {
    std::string result(word);
    for (char& c : result) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return result;
}

bool hasForm(std::string_view word) {
    return word.size() > prefix.size() + suffix.size() && word.substr(0, prefix.size()) == prefix &&
           word.substr(word.size() - suffix.size()) == suffix;
}

std::string_view middle(std::string_view placeholder) {
    return placeholder.substr(prefix.size(), placeholder.size() - prefix.size() - suffix.size());
}

// The placeholder that word (in upper case) is or probably stands for: for one of the form
// PRODUCT_..._VALUE by what stands between, so that PRODUCT_NAME_VALUE is not taken for
// PRODUCT_LEGAL_VALUE; else by the whole word.
std::string meantPlaceholder(const std::string& word) {
    std::vector<std::string> middles, wholes;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        if (word == pair.placeholder) return word;
        middles.emplace_back(middle(pair.placeholder));
        wholes.emplace_back(pair.placeholder);
    }
    if (hasForm(word)) {
        const std::string meant = probablyMeant(middle(word), middles);
        return meant.empty() ? meant : std::string(prefix) + meant + std::string(suffix);
    }
    return probablyMeant(word, wholes);
}

bool holdsAPlaceholder(std::string_view word) {
    for (const ProductPlaceholder& pair : productPlaceholders) {
        if (word.find(pair.placeholder) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<NearMiss> nearMisses(std::string_view script) {
    std::vector<NearMiss> misses;
    constexpr std::size_t none = ~std::size_t{0};
    // Each word judged once, its place in misses or none: a large script repeats its words.
    std::map<std::string, std::size_t, std::less<>> seen;
    std::size_t line = 1;
    for (std::size_t at = 0; at < script.size();) {
        if (!isWordByte(script[at])) {
            if (script[at++] == '\n') ++line;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && isWordByte(script[end])) ++end;
        const std::string_view word = script.substr(at, end - at);
        at = end;
        if (const auto known = seen.find(word); known != seen.end()) {
            if (known->second != none) ++misses[known->second].count;
            continue;
        }
        const std::string wordUpper = upper(word);
        if (wordUpper.find("PRODUCT") == std::string::npos && wordUpper.find(suffix) == std::string::npos) {
            continue;  // most words: not worth remembering
        }
        const std::string meant = holdsAPlaceholder(word) ? std::string() : meantPlaceholder(wordUpper);
        if (holdsAPlaceholder(word) || (!hasForm(wordUpper) && meant.empty())) {
            seen.emplace(word, none);
            continue;
        }
        seen.emplace(word, misses.size());
        misses.push_back({std::string(word), line, 1, meant, wordUpper != word});
    }
    return misses;
}

}  // namespace instconf
