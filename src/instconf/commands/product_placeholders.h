#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/commands/placeholder_stream.h"
#include "instconf/support/text_encoding.h"

namespace instconf {

class InstallerConfig;

// The script of "-nsconfig" is filled as bytes (TextEncoding::utf8) or, when it starts with
// a UTF-16 byte-order mark (makensis reads such a script as UTF-16), as UTF-16 code units
// (see byteOrderMarkEncoding); a placeholder counts only where it starts at a code unit.

// Text as it goes into such a script: UTF-16 in UTF-16 (see encodeUtf16), else UTF-8 (see
// encodeText).
std::string scriptBytes(std::u16string_view text, TextEncoding encoding);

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
                                             TextEncoding encoding = TextEncoding::utf8);

}  // namespace instconf
