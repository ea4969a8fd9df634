#include "instconf/check/near_misses.h"

#include <algorithm>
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

bool isSeparator(char c) { return c == '-' || c == '.' || c == ' '; }

bool hasLowerCase(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The end of the phrase that starts with the word [at, end): the word alone, or, for a word
// in upper case that holds PRODUCT but no VALUE after it, the words in upper case joined to
// it by single '-', '.' or ' ' up to one that holds VALUE (PRODUCT-VERSION-VALUE), as a
// user who meant a placeholder writes them.
std::size_t phraseEnd(std::string_view script, std::size_t at, std::size_t end) {
    const std::string wordUpper = upper(script.substr(at, end - at));
    const std::size_t product = wordUpper.find("PRODUCT");
    if (product == std::string::npos || wordUpper.find("VALUE", product) != std::string::npos ||
        hasLowerCase(script.substr(at, end - at))) {
        return end;
    }
    constexpr std::size_t longest = 64;  // longer than any placeholder and a few slips
    for (std::size_t next = end; next + 1 < script.size() && next - at < longest;) {
        if (!isSeparator(script[next]) || !isWordByte(script[next + 1])) break;
        std::size_t wordEnd = next + 1;
        while (wordEnd < script.size() && isWordByte(script[wordEnd])) ++wordEnd;
        const std::string_view word = script.substr(next + 1, wordEnd - next - 1);
        if (hasLowerCase(word)) break;
        if (word.find("VALUE") != std::string_view::npos) return wordEnd;
        next = wordEnd;
    }
    return end;
}

// The part of the phrase (in upper case) from its first PRODUCT to the end of its last VALUE,
// separators read as '_': what stands for a placeholder when letters are glued to it.
std::string coreOf(const std::string& phraseUpper) {
    const std::size_t product = phraseUpper.find("PRODUCT");
    const std::size_t value = phraseUpper.rfind("VALUE");
    std::string core = phraseUpper;
    if (product != std::string::npos && value != std::string::npos && value > product) {
        core = phraseUpper.substr(product, value + 5 - product);
    }
    for (char& c : core) c = isSeparator(c) ? '_' : c;
    return core;
}

}  // namespace

std::vector<NearMiss> nearMisses(std::string_view script) {
    std::vector<NearMiss> misses;
    constexpr std::size_t none = ~std::size_t{0};
    // Each phrase judged once, its place in misses or none: a large script repeats its words.
    std::map<std::string, std::size_t, std::less<>> seen;
    std::size_t line = 1;
    for (std::size_t at = 0; at < script.size();) {
        if (!isWordByte(script[at])) {
            if (script[at++] == '\n') ++line;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && isWordByte(script[end])) ++end;
        end = phraseEnd(script, at, end);
        const std::string_view phrase = script.substr(at, end - at);
        at = end;
        if (const auto known = seen.find(phrase); known != seen.end()) {
            if (known->second != none) ++misses[known->second].count;
            continue;
        }
        const std::string phraseUpper = upper(phrase);
        if (phraseUpper.find("PRODUCT") == std::string::npos && phraseUpper.find(suffix) == std::string::npos) {
            continue;  // most words: not worth remembering
        }
        const std::string core = coreOf(phraseUpper);
        const std::string meant = holdsAPlaceholder(phrase) ? std::string() : meantPlaceholder(core);
        if (holdsAPlaceholder(phrase) || (!hasForm(core) && meant.empty())) {
            seen.emplace(phrase, none);
            continue;
        }
        seen.emplace(phrase, misses.size());
        // Only a placeholder written in other letter case, and nothing else, may be meant so.
        misses.push_back({std::string(phrase), line, 1, meant, differsInCaseOnly(phrase, meant)});
    }
    return misses;
}

}  // namespace instconf
