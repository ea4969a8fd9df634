/*
 * Builds the replacements that fill a script's product placeholders from the configuration,
 * placeholder and value both in the script's own encoding, since they are matched and inserted as
 * bytes.
 */
#include "instconf/commands/product_placeholders.h"

#include "instconf/config/installer_config.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {

std::string scriptBytes(std::u16string_view text, TextEncoding encoding) {
    return isUtf16(encoding) ? encodeUtf16(text, byteOrder(encoding)) : encodeText(text);
}

std::vector<Replacement> productReplacements(const InstallerConfig& config, TextEncoding encoding) {
    std::vector<Replacement> replacements;
    // The table's order is the order of replacement: a value may bring in a later placeholder, not
    // an earlier one.
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const std::string_view ascii = pair.placeholder;
        const WideString placeholder(ascii.begin(), ascii.end());
        const WideString value = config.getConfigure(appConfigComponent, pair.settingName);
        replacements.push_back({scriptBytes(placeholder, encoding), scriptBytes(value, encoding)});
    }
    return replacements;
}

}  // namespace instconf
