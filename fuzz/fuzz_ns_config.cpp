// The whole "-nsconfig" command on a configuration and a text from the input, in a private
// folder. The first two bytes give the configuration's length. Afterwards the text file is
// either exactly as before (the command failed) or exactly the expected result, and no
// other file is left beside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/product_placeholders.h"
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
        for (const instconf::ProductPlaceholder& pair : instconf::productPlaceholders) {
            const instconf::WideString value = config.getAppConfigure(pair.settingName);
            if (!value.empty()) filled = instconf::replaceAll(filled, instconf::decodeText(pair.placeholder), value);
        }
        expected = instconf::encodeText(filled);
    }
    if (instconf::fuzz::readFile("script.nsi") != expected) std::abort();
    if (instconf::fuzz::entryCount() != 2) std::abort();
    return 0;
}
