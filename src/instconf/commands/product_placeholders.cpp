#include "instconf/commands/product_placeholders.h"

#include "instconf/config/installer_config.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {

ScriptEncoding scriptEncoding(std::string_view start) {
    if (start.substr(0, 2) == "\xFF\xFE") return ScriptEncoding::utf16le;
    if (start.substr(0, 2) == "\xFE\xFF") return ScriptEncoding::utf16be;
    return ScriptEncoding::bytes;
}

std::size_t unitSize(ScriptEncoding encoding) { return encoding == ScriptEncoding::bytes ? 1 : 2; }

std::string scriptBytes(std::u16string_view text, ScriptEncoding encoding) {
    switch (encoding) {
        case ScriptEncoding::bytes: break;
        case ScriptEncoding::utf16le: return encodeUtf16(text, ByteOrder::littleEndian);
        case ScriptEncoding::utf16be: return encodeUtf16(text, ByteOrder::bigEndian);
    }
    return encodeText(text);
}

std::vector<Replacement> productReplacements(const InstallerConfig& config, ScriptEncoding encoding) {
    std::vector<Replacement> replacements;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const std::string_view ascii = pair.placeholder;
        const WideString placeholder(ascii.begin(), ascii.end());
        const WideString value = config.getConfigure(appConfigComponent, pair.settingName);
        replacements.push_back({scriptBytes(placeholder, encoding), scriptBytes(value, encoding)});
    }
    return replacements;
}

}  // namespace instconf
