#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace instconf {

// How the script of "-nsconfig" is filled: as bytes, or, when it starts with a UTF-16
// byte-order mark (makensis reads such a script as UTF-16), as UTF-16 code units.
enum class ScriptEncoding { bytes, utf16le, utf16be };

// The encoding of a script whose first bytes are start.
ScriptEncoding scriptEncoding(std::string_view start);

// The bytes of one code unit: a placeholder counts only where it starts at a multiple of it.
std::size_t unitSize(ScriptEncoding encoding);

// Text as it goes into such a script: UTF-8 into bytes (see encodeText), else UTF-16 (see
// encodeUtf16).
std::string scriptBytes(std::u16string_view text, ScriptEncoding encoding);

}  // namespace instconf
