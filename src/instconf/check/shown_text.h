#pragma once

#include <string>
#include <string_view>

namespace instconf {

// Text of the document as a report line shows it, in UTF-8: a control or invisible
// character as U+XXXX (U+0080, U+200B), a byte that is not UTF-8 (a lone surrogate
// U+DC80..U+DCFF) as <A9>, every other character as it is; a surrogate pair is one
// character.
std::string shownText(std::u16string_view text);

// The bytes that the text holds in place of characters (its lone surrogates U+DC80..U+DCFF),
// as "A9 FC"; "" when it has none. The low half of a surrogate pair is none of them.
std::string strayBytes(std::u16string_view text);

// The control characters of the text that an installer would show as such (U+0000..U+001F
// but tab, line feed and carriage return; U+007F..U+009F), as "U+0080 U+0099"; "" when it
// has none.
std::string controlCharacters(std::u16string_view text);

}  // namespace instconf
