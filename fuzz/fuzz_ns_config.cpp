// The whole "-nsconfig" command on a configuration and a text from the input, in a private
// folder. The first two bytes give the configuration's length. Afterwards the text file is
// either exactly as before (the command failed) or exactly the expected result, and no
// other file is left beside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/replace_all.h"
#include "commands/substitute_placeholders.h"
#include "config/installer_config.h"
#include "fuzz_files.h"
#include "support/text_file.h"
#include "support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t configSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::string text(reinterpret_cast<const char*>(data) + 2 + configSize, size - 2 - configSize);
    const instconf::WideString configPath = instconf::fuzz::writeInput("config.xml", data + 2, configSize);
    const instconf::WideString textPath =
        instconf::fuzz::writeInput("script.nsi", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

    const bool written = instconf::substitutePlaceholders({u"-nsconfig", configPath, textPath});

    std::string expected = text;
    if (written) {
        instconf::InstallerConfig config;
        config.load(configPath);
        instconf::WideString filled = instconf::decodeText(text);
        const char16_t* const pairs[][2] = {{u"ns_app_displayname", u"PRODUCT_DISPLAY_NAME_VALUE"},
                                            {u"ns_app_internalname", u"PRODUCT_INTERNAL_NAME_VALUE"},
                                            {u"ns_app_version", u"PRODUCT_VERSION_VALUE"},
                                            {u"ns_app_publisher", u"PRODUCT_PUBLISHER_VALUE"},
                                            {u"ns_app_legal", u"PRODUCT_LEGAL_VALUE"}};
        for (const auto& pair : pairs) {
            const instconf::WideString value = config.getAppConfigure(pair[0]);
            if (!value.empty()) filled = instconf::replaceAll(filled, pair[1], value);
        }
        expected = instconf::encodeText(filled);
    }
    if (instconf::fuzz::readFile("script.nsi") != expected) std::abort();
    if (instconf::fuzz::entryCount() != 2) std::abort();
    return 0;
}
