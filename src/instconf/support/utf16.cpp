#include "instconf/support/utf16.h"

#include "instconf/support/characters.h"

namespace instconf {
namespace {

void appendUnit(char16_t unit, ByteOrder order, std::string& bytes) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (order == ByteOrder::littleEndian) {
        bytes += low;
        bytes += high;
    } else {
        bytes += high;
        bytes += low;
    }
}

}  // namespace

char16_t unitAt(const char* bytes, ByteOrder order) {
    // Through unsigned char, a byte of 0x80 or more cannot turn negative and spill ones into the
    // other half: 3D D8 in little-endian order gives 0xD83D.
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    return static_cast<char16_t>(order == ByteOrder::littleEndian ? first | second << 8 : first << 8 | second);
}

WideString decodeUtf16(std::string_view bytes, ByteOrder order) {
    const std::size_t units = bytes.size() / 2;
    // An odd last byte gets a unit of its own, so 5 bytes make 3 units.
    WideString text(units + bytes.size() % 2, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(bytes.data() + 2 * i, order);
        // The bound on i + 1 counts whole units, so a high surrogate before an odd last byte is
        // lone.
        if (isHighSurrogate(unit) && i + 1 < units && isLowSurrogate(unitAt(bytes.data() + 2 * i + 2, order))) {
            text[i] = unit;
            ++i;
            text[i] = unitAt(bytes.data() + 2 * i, order);
        } else {
            text[i] = isHighSurrogate(unit) || isLowSurrogate(unit) ? replacementCharacter : unit;
        }
    }
    if (bytes.size() % 2 != 0) text.back() = replacementCharacter;
    return text;
}

std::string encodeUtf16(std::u16string_view text, ByteOrder order) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUnit(unit, order, bytes);
            appendUnit(text[++i], order, bytes);
        } else {
            appendUnit(isHighSurrogate(unit) || isLowSurrogate(unit) ? replacementCharacter : unit, order, bytes);
        }
    }
    return bytes;
}

}  // namespace instconf
