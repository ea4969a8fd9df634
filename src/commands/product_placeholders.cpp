/*
 * Pairs each placeholder of the product table with its setting from the application component,
 * encoded to bytes, and keeps the table's order.
 */
#include "commands/product_placeholders.h"

#include "config/installer_config.h"
#include "support/utf8.h"

namespace instconf {

std::vector<Replacement> productReplacements(const InstallerConfig& config) {
    std::vector<Replacement> replacements;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        replacements.push_back({pair.placeholder, encodeText(config.getConfigure(appConfigComponent, pair.settingName))});
    }
    return replacements;
}

}  // namespace instconf
