#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/commands/placeholder_stream.h"

namespace instconf {

class InstallerConfig;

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

// The setting at position i fills the placeholder at position i, in this order, so that a
// value may bring in a later placeholder, which is then filled in turn.
struct ProductPlaceholder {
    const char16_t* settingName;  // in the component "com.installer.appconfigures"
    const char* placeholder;      // ASCII: in a script of bytes, its bytes are searched for as they are
};

constexpr ProductPlaceholder productPlaceholders[] = {
    {u"ns_app_displayname", "PRODUCT_DISPLAY_NAME_VALUE"},
    {u"ns_app_internalname", "PRODUCT_INTERNAL_NAME_VALUE"},
    {u"ns_app_version", "PRODUCT_VERSION_VALUE"},
    {u"ns_app_publisher", "PRODUCT_PUBLISHER_VALUE"},
    {u"ns_app_legal", "PRODUCT_LEGAL_VALUE"},
};
// The keys and the placeholders are one list of pairs, so they cannot differ in number. A
// pair added or lost would change the five placeholders that -nsconfig promises to fill.
static_assert(sizeof productPlaceholders / sizeof productPlaceholders[0] == 5, "five pairs");

// The five replacements in the table's order for a script in encoding, placeholders and
// values in its encoding (see scriptBytes), each value encoded on its own, so that its last
// character never merges with the script's next byte. A missing or empty setting gives an
// empty value, which replaces nothing.
std::vector<Replacement> productReplacements(const InstallerConfig& config,
                                             ScriptEncoding encoding = ScriptEncoding::bytes);

}  // namespace instconf
