// Arbitrary bytes as a configuration document: load it, then make every lookup: the five
// application settings, and each component and item name that the document itself holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "instconf/commands/product_placeholders.h"
#include "instconf/config/config_element.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const instconf::WideString path = instconf::fuzz::writeInput("config.xml", data, size);
    instconf::InstallerConfig config;
    config.load(path);
    for (const instconf::ProductPlaceholder& pair : instconf::productPlaceholders) {
        config.getAppConfigure(pair.settingName);
    }
    const instconf::ConfigElement* root = instconf::ConfigViews::root(config);
    for (int i = 0; root != nullptr && i < root->childCount() && i < 64; ++i) {
        const instconf::WideString id = root->child(i)->attribute(u"cid");
        for (const instconf::ConfigItem& item : config.componentItems(id)) {
            const auto name = item.find(u"name");
            if (name != item.end()) config.getConfigure(id, name->second);
        }
    }
    return 0;
}
