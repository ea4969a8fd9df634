/*
 * Turns UTF-16 text into UTF-8 pieces for report lines: the whole text made readable, or just its
 * stray bytes or control characters as a list. All three public functions walk the text through
 * forEachCharacter, which joins surrogate pairs and flags stray bytes, so they agree on what one
 * character is. They differ only in what they do with each character.
 */
#include "instconf/check/shown_text.h"

#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

constexpr char digits[] = "0123456789ABCDEF";

// Keeps only the lowest width digits, highest first: hex(0xA9, 2) takes shift 4 for "A", then
// shift 0 for "9".
std::string hex(char32_t value, int width) {
    std::string text;
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

std::string codePoint(char32_t character) { return "U+" + hex(character, character > 0xFFFF ? 5 : 4); }

bool isControl(char32_t character) {
    return (character < 0x20 && character != u'\t' && character != u'\n' && character != u'\r') ||
           (character >= 0x7F && character <= 0x9F);
}

// Characters that show as nothing, or as a break that is not one: the reader cannot see them.
bool isInvisible(char32_t character) {
    // Tab, line feed and carriage return count here, unlike in isControl, so a line feed shows as
    // U+000A and cannot break the report line.
    return character < 0x20 || (character >= 0x7F && character <= 0x9F) || character == 0xAD ||
           (character >= 0x200B && character <= 0x200F) || (character >= 0x2028 && character <= 0x202E) ||
           (character >= 0x2060 && character <= 0x2064) || character == 0xFEFF ||
           (character >= 0xFFF9 && character <= 0xFFFB);
}

// Calls each(character, isStrayByte) for the characters of the text, a pair joined.
template <typename Each>
void forEachCharacter(std::u16string_view text, Each each) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Pairs are tested first, or the low half of D83D DC80 (U+1F480) would pass for the stray
        // byte 80.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            each(fromSurrogatePair(unit, text[i + 1]), false);
            ++i;
        } else {
            each(unit, isEscapedByte(unit));
        }
    }
}

void appendListed(std::string& list, const std::string& entry) { list += (list.empty() ? "" : " ") + entry; }

}  // namespace

std::string shownText(std::u16string_view text) {
    std::string shown;
    forEachCharacter(text, [&](char32_t character, bool strayByte) {
        // Must precede the surrogate test, as a stray byte is itself a low surrogate: U+DCA9 gives
        // <A9>, not U+DCA9.
        if (strayByte) {
            shown += "<" + hex(character - 0xDC00, 2) + ">";
        } else if (isInvisible(character) || isLowSurrogate(character) || isHighSurrogate(character)) {
            shown += codePoint(character);
        } else {
            char16_t units[2];
            // The pointer difference is the number of units written, two for a character above
            // U+FFFF.
            shown += encodeText(std::u16string_view(units, appendUtf16(character, units) - units));
        }
    });
    return shown;
}

std::string strayBytes(std::u16string_view text) {
    std::string bytes;
    forEachCharacter(text, [&](char32_t character, bool strayByte) {
        if (strayByte) appendListed(bytes, hex(character - 0xDC00, 2));
    });
    return bytes;
}

std::string controlCharacters(std::u16string_view text) {
    std::string found;
    forEachCharacter(text, [&](char32_t character, bool strayByte) {
        if (!strayByte && isControl(character)) appendListed(found, codePoint(character));
    });
    return found;
}

}  // namespace instconf
