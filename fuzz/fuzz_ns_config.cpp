// The whole "-nsconfig" command in a private folder, against an expectation built without
// the code under test: the document is written here from the input, so the value of each
// setting is known in advance, and five plain passes fill the script. The first byte says
// which of the five settings the document has (bit i for the placeholder i); then come the
// values and the script (see fuzz_input.h). The document also holds decoys that the lookup
// must pass over: the same names in another component, and a second item of each name
// present.
// A script that starts with a UTF-16 byte-order mark is filled as UTF-16 in its byte order.
// Afterwards the script is exactly the expected result and no other file is left beside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/five_passes.h"
#include "instconf/commands/substitute_placeholders.h"
#include "fuzz_files.h"
#include "fuzz_input.h"

namespace {

using instconf::test::productSettingNames;

// Each byte of a value stands for one character: printable ASCII for itself, any other byte
// b for U+0080 + b (U+0080..U+017F), so that every byte makes a character XML allows.
char32_t characterOf(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E ? byte : 0x80u + byte; }

std::string attributeText(std::string_view value) {
    std::string text;
    for (const unsigned char byte : value) {
        const char32_t character = characterOf(byte);
        if (character < 0x80 && std::string_view("<>&\"'").find(static_cast<char>(byte)) == std::string_view::npos) {
            text += static_cast<char>(byte);
        } else {
            text += "&#" + std::to_string(static_cast<unsigned long>(character)) + ";";
        }
    }
    return text;
}

std::string utf8Of(std::string_view value) {
    std::string bytes;
    for (const unsigned char byte : value) {
        const char32_t character = characterOf(byte);
        if (character < 0x80) {
            bytes += static_cast<char>(character);
        } else {
            bytes += static_cast<char>(0xC0 | (character >> 6));
            bytes += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return bytes;
}

// The characters of the value, or of an ASCII placeholder, in UTF-16: every character is in
// the Basic Multilingual Plane.
std::string utf16Of(std::string_view text, bool isValue, bool bigEndian) {
    std::string bytes;
    for (const unsigned char byte : text) {
        const char32_t character = isValue ? characterOf(byte) : byte;
        const char high = static_cast<char>(character >> 8), low = static_cast<char>(character & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string item(const std::string& name, const std::string& value) {
    return "<item name=\"" + name + "\" value=\"" + value + "\"/>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned present = data[0];
    const instconf::fuzz::ValuesAndScript input = instconf::fuzz::valuesAndScript(data + 1, size - 1);

    std::string config = "<installer><component cid=\"com.installer.other\">";
    for (const std::string& name : productSettingNames) config += item(name, "other");
    config += "</component><component cid=\"com.installer.appconfigures\">";
    const std::string script(input.script);
    const bool utf16 = script.rfind("\xFF\xFE", 0) == 0 || script.rfind("\xFE\xFF", 0) == 0;
    const bool bigEndian = script.rfind("\xFE\xFF", 0) == 0;

    std::string seconds;
    std::vector<std::pair<std::string, std::string>> expectedPairs;
    for (std::size_t i = 0; i < input.values.size(); ++i) {
        const bool isPresent = (present >> i) & 1;
        if (isPresent) {
            config += item(productSettingNames[i], attributeText(input.values[i]));
            seconds += item(productSettingNames[i], "second");
        }
        const std::string& placeholder = instconf::test::productPlaceholderNames[i];
        const std::string value = !isPresent ? std::string()
                                  : utf16    ? utf16Of(input.values[i], true, bigEndian)
                                             : utf8Of(input.values[i]);
        expectedPairs.emplace_back(utf16 ? utf16Of(placeholder, false, bigEndian) : placeholder, value);
    }
    config += seconds + "</component></installer>";

    const instconf::WideString configPath = instconf::fuzz::writeInput(
        "config.xml", reinterpret_cast<const std::uint8_t*>(config.data()), config.size());
    const instconf::WideString scriptPath =
        instconf::fuzz::writeInput("script.nsi", reinterpret_cast<const std::uint8_t*>(script.data()), script.size());

    if (!instconf::substitutePlaceholders({u"-nsconfig", configPath, scriptPath})) std::abort();
    const std::string expected = utf16 ? instconf::test::fivePassesInUnits(script, expectedPairs)
                                       : instconf::test::fivePasses(script, expectedPairs);
    if (instconf::fuzz::readFile("script.nsi") != expected) std::abort();
    if (instconf::fuzz::entryCount() != 2) std::abort();
    return 0;
}
