/*
 * Reads each setting of the placeholder table and pairs its value with the placeholder, both
 * encoded for the script, keeping the table's order.
 */
#include "instconf/commands/product_placeholders.h"

#include "instconf/config/installer_config.h"

namespace instconf {

std::vector<Replacement> productReplacements(const InstallerConfig& config, ScriptEncoding encoding) {
    std::vector<Replacement> replacements;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const std::string_view ascii = pair.placeholder;
        // Widening char by char gives the right text only while the placeholders are ASCII.
        const WideString placeholder(ascii.begin(), ascii.end());
        const WideString value = config.getConfigure(appConfigComponent, pair.settingName);
        replacements.push_back({scriptBytes(placeholder, encoding), scriptBytes(value, encoding)});
    }
    return replacements;
}

}  // namespace instconf
