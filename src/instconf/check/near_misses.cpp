#include "instconf/check/near_misses.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "instconf/check/suggestion.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/characters.h"

namespace instconf {
namespace {

constexpr std::string_view prefix = "PRODUCT_";
constexpr std::string_view suffix = "_VALUE";

bool isWordByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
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
    const std::string wordUpper = asciiUpper(script.substr(at, end - at));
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

std::vector<std::string> partsOf(std::string_view word) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= word.size();) {
        const std::size_t end = std::min(word.find('_', start), word.size());
        if (end > start) parts.emplace_back(word.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when word (in upper case) is meant's parts with one or more whole parts put in,
// left out or replaced by a word unlike them (PRODUCT_VERSION_MAJOR for
// PRODUCT_VERSION_VALUE), not a slip in one (PRODUCT_VERSON_VALUE, PRODUCT_DISPLAYNAME_VALUE).
bool differsByAWholePart(const std::string& word, std::string_view meant) {
    const std::vector<std::string> a = partsOf(word), b = partsOf(meant);
    std::size_t front = 0, back = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back]) ++back;
    std::string restA, restB;
    for (std::size_t i = front; i + back < a.size(); ++i) restA += a[i];
    for (std::size_t i = front; i + back < b.size(); ++i) restB += b[i];
    if (restA.empty() || restB.empty()) return true;
    return probablyMeant(restA, {restB}).empty() && restA != restB;
}

// The names that the script gives its own things: after the commands that name one, and
// inside ${...}.
std::set<std::string, std::less<>> ownNames(std::string_view script) {
    static const std::string_view naming[] = {"!define", "!undef", "!ifdef", "!ifndef", "!macro", "var", "function"};
    std::set<std::string, std::less<>> names;
    for (std::size_t at = script.find("${"); at != std::string_view::npos; at = script.find("${", at + 2)) {
        const std::size_t end = script.find('}', at);
        if (end != std::string_view::npos && end - at < 256) names.emplace(script.substr(at + 2, end - at - 2));
    }
    std::string_view previous;
    for (std::size_t at = 0; at < script.size();) {
        if (!isWordByte(script[at]) && script[at] != '!' && script[at] != '/') {
            if (script[at] == '\n') previous = {};
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && (isWordByte(script[end]) || script[end] == '!' || script[end] == '/')) ++end;
        const std::string_view word = script.substr(at, end - at);
        at = end;
        if (word.front() == '/') continue;  // /ifndef, /GLOBAL
        const std::string command = asciiLower(previous);
        if (std::find(std::begin(naming), std::end(naming), command) != std::end(naming)) names.emplace(word);
        previous = word;
    }
    return names;
}

}  // namespace

std::vector<NearMiss> nearMisses(std::string_view script, std::string_view included) {
    std::set<std::string, std::less<>> own = ownNames(script);
    own.merge(ownNames(included));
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
        const std::string phraseUpper = asciiUpper(phrase);
        if (phraseUpper.find("PRODUCT") == std::string::npos && phraseUpper.find(suffix) == std::string::npos) {
            continue;  // most words: not worth remembering
        }
        const std::string core = coreOf(phraseUpper);
        const std::string meant = holdsAPlaceholder(phrase) ? std::string() : meantPlaceholder(core);
        if (holdsAPlaceholder(phrase) || (!hasForm(core) && meant.empty()) || own.count(phrase) != 0 ||
            (!hasForm(core) && differsByAWholePart(core, meant))) {
            seen.emplace(phrase, none);
            continue;
        }
        seen.emplace(phrase, misses.size());
        // Only a placeholder written in other letter case, and nothing else, may be meant so.
        const bool otherCase = differsInCaseOnly(phrase, meant);
        misses.push_back({std::string(phrase), line, 1, meant, otherCase, !otherCase && !hasForm(core)});
    }
    return misses;
}

}  // namespace instconf
