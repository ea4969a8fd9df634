#pragma once

#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

// UTF-16 to UTF-8. A lone surrogate U+DC80..U+DCFF stands for the byte 0x80..0xFF that
// decodeText could not read and becomes that byte again; any other lone surrogate is
// written as U+FFFD. Never fails: a non-empty text gives a non-empty result.
std::string encodeText(std::u16string_view text);
// The same into bytes, whose memory serves again.
void encodeText(std::u16string_view text, std::string& bytes);

// UTF-8 to UTF-16, astral characters as surrogate pairs. Every byte that is not part of a
// valid UTF-8 sequence becomes the lone surrogate U+DC80 + (byte - 0x80), so
// encodeText(decodeText(bytes)) == bytes for any bytes.
WideString decodeText(std::string_view bytes);

// True when decodeText(bytes) needs no lone surrogate: every byte is part of a valid UTF-8
// sequence.
bool isValidUtf8(std::string_view bytes);

// Decodes UTF-8 that arrives in pieces, appending to text: the result is decodeText of the
// pieces joined, also where a piece ends inside a character.
class Utf8Decoder {
public:
    explicit Utf8Decoder(WideString& text) : text_(text) {}
    void append(std::string_view bytes);
    // Decodes what the last piece left unfinished.
    void finish();

private:
    WideString& text_;
    std::string pending_;  // the start of a character that a piece's end cut off
};

}  // namespace instconf
