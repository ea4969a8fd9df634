#include "commands/substitute_placeholders.h"

#include <vector>

#include "commands/replace_all.h"
#include "config/installer_config.h"
#include "support/text_file.h"

namespace instconf {

bool substitutePlaceholders(const ArgumentList& arguments) {
    if (arguments.size() != 3) return false;
    const WideString& configPath = arguments.at(1);
    const WideString& textPath = arguments.at(2);

    if (!isFileReadable(configPath) || !isFileReadable(textPath)) return false;
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return false;

    // Paired by position: the setting at i fills the placeholder at i, in this order, so a
    // value may bring in a later placeholder that is then filled in turn.
    const std::vector<WideString> appConfigKeys = {
        u"ns_app_displayname", u"ns_app_internalname", u"ns_app_version", u"ns_app_publisher", u"ns_app_legal",
    };
    const std::vector<WideString> productPlaceholders = {
        u"PRODUCT_DISPLAY_NAME_VALUE", u"PRODUCT_INTERNAL_NAME_VALUE", u"PRODUCT_VERSION_VALUE",
        u"PRODUCT_PUBLISHER_VALUE",    u"PRODUCT_LEGAL_VALUE",
    };
    if (appConfigKeys.size() != productPlaceholders.size()) return false;

    bool read = false;
    WideString text = readTextFile(textPath, read);
    if (!read) return false;
    // Each result is built in the memory of the text before it.
    WideString scratch;
    for (std::size_t i = 0; i < appConfigKeys.size(); ++i) {
        const WideString value = config.getConfigure(appConfigComponent, appConfigKeys.at(i));
        if (value.empty()) continue;
        replaceAll(text, productPlaceholders.at(i), value, scratch);
        text.swap(scratch);
    }
    WideString().swap(scratch);  // released before the text is encoded
    return writeTextFile(textPath, text);
}

}  // namespace instconf
