#pragma once

#include "instconf/support/wide_string.h"

// WideString meets the Windows API here: wchar_t is a UTF-16 code unit on Windows.
namespace instconf {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is one UTF-16 code unit");

inline const wchar_t* asWide(const WideString& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline WideString fromWide(const wchar_t* text) {
    return WideString(reinterpret_cast<const char16_t*>(text));
}

}  // namespace instconf
