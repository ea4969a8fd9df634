#include "instconf/config/character_references.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

constexpr char32_t noCharacter = 0x110000;

int digitValue(char16_t unit, bool hex) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (hex && unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (hex && unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// A reference at text[0] ('&'): its length, and its code point in code; 0 when the text
// there is no complete reference and stays as written.
std::size_t readReference(std::u16string_view text, char32_t& code) {
    static constexpr struct {
        std::u16string_view name;
        char16_t unit;
    } named[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
    for (const auto& entity : named) {
        if (text.substr(0, entity.name.size()) == entity.name) {
            code = entity.unit;
            return entity.name.size();
        }
    }
    if (text.size() < 2 || text[1] != u'#') return 0;
    const bool hex = text.size() > 2 && text[2] == u'x';  // a lower-case x only, as in XML
    std::size_t i = hex ? 3 : 2;
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;
    for (int digit; i < text.size() && (digit = digitValue(text[i], hex)) >= 0; ++i) {
        // Saturates, so that no number of digits wraps round to a character.
        value = value >= noCharacter ? noCharacter : value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // At least one digit and the closing semicolon are required: "&#;" and "&#65" give 0 and stay
    // as written.
    if (i == digitsStart || i == text.size() || text[i] != u';') return 0;
    code = value >= noCharacter ? noCharacter : value;
    return i + 1;
}

void append(WideString& text, char32_t code) { appendUtf16(code, std::back_inserter(text)); }

}  // namespace

WideString resolveReferences(std::u16string_view text) {
    WideString resolved;
    // A reference takes at least four units and yields at most two, so the result never outgrows
    // this reservation.
    resolved.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = text[i] == u'&' ? readReference(text.substr(i), code) : 0;
        if (length == 0) {
            resolved += text[i++];
            continue;
        }
        i += length;
        if (isHighSurrogate(code)) {
            char32_t low = 0;
            const std::size_t lowLength = i < text.size() && text[i] == u'&' ? readReference(text.substr(i), low) : 0;
            // When this fails, i still points at the second reference, which the next round reads
            // on its own.
            if (lowLength != 0 && isLowSurrogate(low)) {
                code = fromSurrogatePair(code, low);
                i += lowLength;
            }
        }
        const bool isCharacter =
            code != 0 && code < noCharacter && !isHighSurrogate(code) && (!isLowSurrogate(code) || isEscapedByte(code));
        append(resolved, isCharacter ? code : replacementCharacter);
    }
    return resolved;
}

}  // namespace instconf
