#include "commands/substitute_placeholders.h"

#include "commands/product_placeholders.h"
#include "commands/replace_all.h"
#include "config/installer_config.h"
#include "support/file_system.h"
#include "support/text_file.h"
#include "support/utf8.h"

namespace instconf {

bool substitutePlaceholders(const ArgumentList& arguments) {
    if (arguments.size() != 3) return false;
    const WideString& configPath = arguments.at(1);
    const WideString& textPath = arguments.at(2);

    if (!isFileReadable(configPath) || !isFileReadable(textPath)) return false;
    // A pipe or a device can be read only once, or never ends: it cannot be rewritten.
    if (!InputFile(textPath).isRegularFile()) return false;
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return false;

    bool read = false;
    WideString text = readTextFile(textPath, read);
    if (!read) return false;
    // Each result is built in the memory of the text before it.
    WideString scratch;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const WideString value = config.getConfigure(appConfigComponent, pair.settingName);
        if (value.empty()) continue;
        replaceAll(text, decodeText(pair.placeholder), value, scratch);
        text.swap(scratch);
    }
    WideString().swap(scratch);  // released before the text is encoded
    return writeTextFile(textPath, text);
}

}  // namespace instconf
