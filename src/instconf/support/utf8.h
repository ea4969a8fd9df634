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
// True when encodeText(text) writes no U+FFFD in place of a lone surrogate: the text holds
// none but U+DC80..U+DCFF, so that its bytes stand for it exactly.
bool encodesExactly(std::u16string_view text);

// UTF-8 to UTF-16, astral characters as surrogate pairs. Every byte that is not part of a
// valid UTF-8 sequence becomes the lone surrogate U+DC80 + (byte - 0x80), so
// encodeText(decodeText(bytes)) == bytes for any bytes.
WideString decodeText(std::string_view bytes);

// True when decodeText(bytes) needs no lone surrogate: every byte is part of a valid UTF-8
// sequence.
bool isValidUtf8(std::string_view bytes);
}  // namespace instconf
