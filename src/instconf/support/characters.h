#pragma once

// The small questions about single characters that every layer asks: ASCII letter case,
// the blanks and quotes of a script's line, and the UTF-16 code units that need care.
#include <algorithm>
#include <string>
#include <string_view>

namespace instconf {

// ASCII letter case alone: the words compared this way (command words, NSIS commands,
// encoding names) are ASCII, and a locale must not change what they match.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return asciiLower(c); });
    return lowered;
}

inline std::string asciiUpper(std::string_view text) {
    std::string uppered(text);
    std::transform(uppered.begin(), uppered.end(), uppered.begin(), [](char c) { return asciiUpper(c); });
    return uppered;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// Within a line of an installer script: what separates its words, and what quotes one.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool isQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

// What a character that cannot be given is written as.
constexpr char16_t replacementCharacter = 0xFFFD;

// The two halves of a surrogate pair (a text cut into pieces is not cut between them), and
// the lone low surrogates that stand for the bytes that decodeText could not read.
constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isEscapedByte(char32_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// The character that a high and a low surrogate encode together.
constexpr char32_t fromSurrogatePair(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Writes character (at most U+10FFFF) as one code unit or a surrogate pair at out, and
// returns the end of what it wrote.
template <typename Out>
constexpr Out appendUtf16(char32_t character, Out out) {
    if (character < 0x10000) {
        *out++ = static_cast<char16_t>(character);
    } else {
        *out++ = static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    }
    return out;
}

}  // namespace instconf
