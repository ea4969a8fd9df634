#pragma once

#include <string_view>

#include "instconf/support/wide_string.h"

namespace instconf {

// The text of an attribute value with its references resolved as pugixml resolves them
// (&lt; &gt; &amp; &apos; &quot;, &#N; and &#xH;; anything else stays as written), except
// that the result is the same on every build: a reference to a high surrogate followed
// at once by one to a low surrogate is the one character they encode; a reference to
// U+DC80..U+DCFF on its own stands, as an undecodable byte would, for the byte
// 0x80..0xFF; a reference that is no character (another lone surrogate, zero, a value
// past U+10FFFF) is U+FFFD.
WideString resolveReferences(std::u16string_view text);

}  // namespace instconf
