#include "instconf/commands/product_placeholders.h"

#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"

namespace instconf {

std::vector<Replacement> productReplacements(const InstallerConfig& config) {
    std::vector<Replacement> replacements;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const WideString value = config.getConfigure(appConfigComponent, pair.settingName);
        replacements.push_back({pair.placeholder, encodeText(value)});
    }
    return replacements;
}

}  // namespace instconf
