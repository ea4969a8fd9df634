#pragma once

#include <string>
#include <string_view>

#include "instconf/support/text_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// The code unit whose two bytes start at bytes.
char16_t unitAt(const char* bytes, ByteOrder order);

// UTF-16 bytes to text. A lone surrogate, and a last byte without its pair, become U+FFFD:
// the text holds no lone surrogate, which the tool keeps for bytes that are not UTF-8.
WideString decodeUtf16(std::string_view bytes, ByteOrder order);

// The text's UTF-16 bytes, a lone surrogate written as U+FFFD, so that the bytes are UTF-16.
std::string encodeUtf16(std::u16string_view text, ByteOrder order);

}  // namespace instconf
