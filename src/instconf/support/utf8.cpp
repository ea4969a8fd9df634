#include "instconf/support/utf8.h"

#include <cstdint>
#include <cstring>

#include "instconf/support/characters.h"
#include "instconf/support/utf8_decoder.h"

namespace instconf {
namespace {

constexpr char16_t escapeBase = 0xDC00;  // escapeBase + byte, for bytes 0x80..0xFF

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bulk of installer scripts and configuration files is ASCII: runs of it are found a
// word at a time and copied by loops simple enough for the compiler to vectorise.
std::size_t asciiRunLength(const char* bytes, std::size_t size) {
    std::size_t length = 0;
    for (std::uint64_t word; length + 8 <= size; length += 8) {
        std::memcpy(&word, bytes + length, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (length < size && static_cast<unsigned char>(bytes[length]) < 0x80) ++length;
    return length;
}

std::size_t asciiRunLength(const char16_t* units, std::size_t size) {
    std::size_t length = 0;
    for (std::uint64_t word; length + 4 <= size; length += 4) {
        std::memcpy(&word, units + length, sizeof word);
        if ((word & 0xFF80FF80FF80FF80ULL) != 0) break;
    }
    while (length < size && units[length] < 0x80) ++length;
    return length;
}

constexpr int cutShort = -1;

// Length of the valid UTF-8 sequence at bytes[0..size); 0 when it is not one (overlong
// forms, encoded surrogates and values past U+10FFFF are not valid); cutShort when the
// bytes end inside what is so far a valid sequence.
int sequenceLength(const unsigned char* bytes, std::size_t size) {
    const unsigned char lead = bytes[0];
    int length;
    unsigned char secondMin = 0x80, secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondMin = 0xA0;
        if (lead == 0xED) secondMax = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondMin = 0x90;
        if (lead == 0xF4) secondMax = 0x8F;
    } else {
        return 0;
    }
    if (size >= 2 && (bytes[1] < secondMin || bytes[1] > secondMax)) return 0;
    for (std::size_t i = 2; i < static_cast<std::size_t>(length) && i < size; ++i) {
        if (!isContinuation(bytes[i])) return 0;
    }
    return size < static_cast<std::size_t>(length) ? cutShort : length;
}

std::size_t encodedLength(std::u16string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t run = asciiRunLength(text.data() + i, text.size() - i);
        length += run;
        i += run;
        if (i == text.size()) break;
        const char16_t unit = text[i];
        if (unit < 0x800) {
            length += 2;
        } else if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            length += 4;
            ++i;
        } else if (isEscapedByte(unit)) {
            length += 1;
        } else {
            length += 3;  // also U+FFFD for any other lone surrogate
        }
    }
    return length;
}

}  // namespace

std::string encodeText(std::u16string_view text) {
    std::string bytes;
    encodeText(text, bytes);
    return bytes;
}

bool encodesExactly(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i;
        } else if ((isHighSurrogate(text[i]) || isLowSurrogate(text[i])) && !isEscapedByte(text[i])) {
            return false;
        }
    }
    return true;
}

void encodeText(std::u16string_view text, std::string& bytes) {
    // Sized exactly first, so that a large text costs one allocation and no slack.
    bytes.resize(encodedLength(text));
    char* out = bytes.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t run = asciiRunLength(text.data() + i, size - i);
        for (std::size_t k = 0; k < run; ++k) out[k] = static_cast<char>(text[i + k]);
        out += run;
        i += run;
        if (i == size) break;
        char32_t code = text[i++];
        if (isHighSurrogate(code) && i < size && isLowSurrogate(text[i])) {
            code = fromSurrogatePair(code, text[i++]);
        } else if (isEscapedByte(code)) {
            *out++ = static_cast<char>(code - escapeBase);
            continue;
        } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
            code = replacementCharacter;
        }
        if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
}

namespace {

// Appends the decoding of bytes to text and returns how many bytes it used: all of them
// when final, else all but a character that the end of bytes cuts off.
std::size_t decodeAppend(std::string_view bytes, bool final, WideString& text) {
    // No sequence yields more code units than it has bytes.
    const std::size_t start = text.size();
    text.resize(start + bytes.size());
    char16_t* out = text.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t run = asciiRunLength(bytes.data() + i, size - i);
        for (std::size_t k = 0; k < run; ++k) out[k] = in[i + k];
        out += run;
        i += run;
        if (i == size) break;
        const unsigned char lead = in[i];
        int length = sequenceLength(in + i, size - i);
        if (length == cutShort) {
            if (!final) break;
            length = 0;
        }
        char32_t code;
        switch (length) {
            case 2:
                code = ((lead & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
                break;
            case 3:
                code = ((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
                break;
            case 4:
                code = ((lead & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12) |
                       ((in[i + 2] & 0x3Fu) << 6) | (in[i + 3] & 0x3Fu);
                break;
            default:
                *out++ = static_cast<char16_t>(escapeBase + lead);
                ++i;
                continue;
        }
        i += static_cast<std::size_t>(length);
        out = appendUtf16(code, out);
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return i;
}

}  // namespace

WideString decodeText(std::string_view bytes) {
    WideString text;
    decodeAppend(bytes, true, text);
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        i += asciiRunLength(bytes.data() + i, bytes.size() - i);
        if (i == bytes.size()) break;
        const int length = sequenceLength(in + i, bytes.size() - i);
        if (length <= 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void Utf8Decoder::append(std::string_view bytes) {
    if (!pending_.empty()) {
        // The cut-off character ends within the first three bytes of this piece, or is no
        // character; the joined bytes tell which.
        const std::string joined = pending_ + std::string(bytes.substr(0, 3));
        const std::size_t used = decodeAppend(joined, false, text_);
        if (used < pending_.size()) {
            pending_ = joined.substr(used);  // this piece was too short to tell
            return;
        }
        bytes.remove_prefix(used - pending_.size());
        pending_.clear();
    }
    pending_.assign(bytes.substr(decodeAppend(bytes, false, text_)));
}

void Utf8Decoder::finish() {
    decodeAppend(pending_, true, text_);
    pending_.clear();
}

}  // namespace instconf
