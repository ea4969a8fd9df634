#pragma once

#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

// The UTF-8 codec's part for text read in pieces, beside the codec in utf8.cpp, whose
// decoding it shares; not part of the installed library.
namespace instconf {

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
