// Writes the benchmark's inputs, the same bytes on every run:
//   generate_inputs script SIZE FILE   installer-script-like text, a placeholder about every
//                                      2 KB and some non-ASCII text
//   generate_inputs script-utf16 SIZE FILE  the same text as UTF-16 (little-endian, with its
//                                      byte-order mark), SIZE bytes of it
//   generate_inputs config SIZE FILE   a configuration document, the application component last
//   generate_inputs items N FILE       the application component with N items, the setting last
//   generate_inputs attributes N FILE  the setting's item with N more attributes before its value
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "instconf/commands/product_placeholders.h"

namespace {


// The lines script() draws from. One of the eight holds two- and three-byte characters, the
// lengths that utf16Script() decodes. Its literal is split before "e an" because a hex escape
// would otherwise take the e as another digit.
const char* const scriptLines[] = {
    "  SetOutPath \"$INSTDIR\\bin\"\r\n",
    "  File /r \"dist\\bin\\*.*\"\r\n",
    "  WriteRegStr HKLM \"${UNINSTALL_KEY}\" \"InstallLocation\" \"$INSTDIR\"\r\n",
    "  CreateShortCut \"$SMPROGRAMS\\${PRODUCT_NAME}\\Uninstall.lnk\" \"$INSTDIR\\uninstall.exe\"\r\n",
    "; Gr\xC3\xBC\xC3\x9F" "e an alle \xE2\x80\x94 \xC2\xA9 Northwind, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n",
    "  DetailPrint \"Installing component $0 of $1...\"\r\n",
    "  IfFileExists \"$INSTDIR\\config.ini\" +2 0\r\n",
    "    File \"defaults\\config.ini\"\r\n",
};

// A linear congruential step, wrapping modulo 2^32. The low byte is dropped because the lowest
// bits of such a state repeat after a few steps, and script() uses the result modulo 8. From state
// 1 the next state is 1015568748, the result 3967065, and the line chosen number 1.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The seed is fixed and the loop looks at size only to stop, so a shorter script is a prefix of a
// longer one.
std::string script(std::size_t size) {
    std::string text;
    text.reserve(size + 256);
    std::uint32_t state = 1;
    std::size_t sincePlaceholder = 0, placeholder = 0;
    while (text.size() < size) {
        // Counts only the bytes of ordinary lines since the last placeholder, so a script of 2048
        // bytes or less has none.
        if (sincePlaceholder >= 2048) {
            const auto& pair = instconf::productPlaceholders[placeholder++ % std::size(instconf::productPlaceholders)];
            text += std::string("  VIAddVersionKey \"Value\" \"") + pair.placeholder + "\"\r\n";
            sincePlaceholder = 0;
        }
        const char* line = scriptLines[nextRandom(state) % (sizeof scriptLines / sizeof *scriptLines)];
        text += line;
        sincePlaceholder += std::strlen(line);
    }
    // The loop ends at or past size; the cut makes the length exact and may fall within a line or
    // a character.
    text.resize(size);
    return text;
}

// The UTF-8 text (of the Basic Multilingual Plane) as UTF-16 little-endian after a
// byte-order mark, cut to size bytes.
std::string utf16Script(std::size_t size) {
    // As many UTF-8 bytes as UTF-16 bytes wanted are plenty: nearly every character is one byte
    // here and becomes two.
    const std::string text = script(size);
    std::string units = "\xFF\xFE";
    units.reserve(size + 4);
    for (std::size_t at = 0; at < text.size() && units.size() < size;) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // Relies on at standing on the first byte of a character and on none being longer than
        // three bytes; a new line in scriptLines must keep to that.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        // Keeps the payload bits of the first byte; each further byte adds six. For C3 BC that is
        // 3, then 3 << 6 | 0x3C = 0xFC, stored as FC 00.
        unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
        // The second bound matters at the end of the text, where script() may have cut a character
        // short.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
        }
        units += static_cast<char>(code & 0xFF);
        units += static_cast<char>(code >> 8);
        at += length;
    }
    // The size includes the byte-order mark; an odd one leaves half a unit at the end.
    units.resize(size);
    return units;
}

// Unlike a script, the document is never cut, since it must stay well formed: it reaches size and
// may exceed it by the end of a component. A size smaller than the frame still gives the whole
// frame.
std::string config(std::size_t size) {
    const std::string tail =
        "  <component cid=\"com.installer.appconfigures\">\n"
        "    <item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>\n"
        "    <item name=\"ns_app_internalname\" value=\"NorthwindNotes\"/>\n"
        "    <item name=\"ns_app_version\" value=\"3.2.1.0\"/>\n"
        "    <item name=\"ns_app_publisher\" value=\"Northwind Software GmbH\"/>\n"
        "    <item name=\"ns_app_legal\" value=\"\xC2\xA9 2026 Northwind Software GmbH\"/>\n"
        "  </component>\n"
        "</installer>\n";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n";
    text.reserve(size + 256);
    for (int component = 0; text.size() + tail.size() < size; ++component) {
        text += "  <component cid=\"com.installer.part" + std::to_string(component) + "\">\n";
        // Checks the size as well, so the last filler component may have fewer than 40 items.
        for (int item = 0; item < 40 && text.size() + tail.size() < size; ++item) {
            text += "    <item name=\"setting_" + std::to_string(item) + "\" value=\"Wert f\xC3\xBCr " +
                    std::to_string(component) + "." + std::to_string(item) + "\"/>\n";
        }
        text += "  </component>\n";
    }
    return text + tail;
}

std::string manyItems(std::size_t count) {
    std::string text = "<installer><component cid=\"com.installer.appconfigures\">";
    for (std::size_t i = 0; i < count; ++i) text += "<item name=\"s" + std::to_string(i) + "\" value=\"v\"/>";
    return text + "<item name=\"ns_app_version\" value=\"3.2.1.0\"/></component></installer>";
}

// The added names a0, a1 and so on all differ, because XML forbids a repeated attribute in one
// element.
std::string manyAttributes(std::size_t count) {
    std::string text = "<installer><component cid=\"com.installer.appconfigures\"><item name=\"ns_app_version\"";
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
    return text + " value=\"3.2.1.0\"/></component></installer>";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s script|script-utf16|config SIZE FILE, or %s items|attributes N FILE\n", argv[0],
                     argv[0]);
        return 2;
    }
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    const std::string kind = argv[1];
    // Any word other than the four compared here gives a configuration document.
    const std::string text = kind == "script"         ? script(size)
                             : kind == "script-utf16" ? utf16Script(size)
                             : kind == "items"        ? manyItems(size)
                             : kind == "attributes"   ? manyAttributes(size)
                                                      : config(size);
    std::FILE* out = std::fopen(argv[3], "wb");
    // The result of fclose counts too, since buffered bytes may reach the file only then.
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
