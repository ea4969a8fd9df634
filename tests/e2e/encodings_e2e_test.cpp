#include <optional>
#include <string>

#include "end_to_end.h"

namespace instconf::test {
namespace {

using Encodings = EndToEnd;

// The flag picks the byte order: U+00E9 becomes E9 00 here and 00 E9 in be. Neither adds a
// byte-order mark; a case that needs one puts U+FEFF in front of its text.
std::string le(std::u16string_view text) { return utf16(text, false); }
std::string be(std::u16string_view text) { return utf16(text, true); }

// Has neither a mark nor a declaration, so that a case can add either or both. The emoji is a
// surrogate pair, D83D DE00, which has to come out as the single four-byte sequence F0 9F 98 80
// and not as two characters.
const std::u16string settings =
    u"<installer>\r\n  <component cid=\"com.installer.appconfigures\">\r\n"
    u"    <item name=\"ns_app_displayname\" value=\"Caf\u00E9 Notes\"/>\r\n"
    u"    <item name=\"ns_app_legal\" value=\"\u00A9 2026 M\u00FCller \xD83D\xDE00\"/>\r\n"
    u"  </component>\r\n</installer>\r\n";
// The declaration says UTF-16 without a byte order, so the same text serves both the little-endian
// and the big-endian case.
const std::u16string declared = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + settings;

// The same settings in ISO-8859-1, which has no emoji, and in UTF-8, both declared as
// ISO-8859-1.
const std::string latin1Document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                   "<installer><component cid=\"com.installer.appconfigures\">"
                                   "<item name=\"ns_app_displayname\" value=\"Caf\xE9 Notes\"/>"
                                   "<item name=\"ns_app_legal\" value=\"\xA9 2026 M\xFCller\"/>"
                                   "</component></installer>\n";
// Its bytes contradict its declaration. Read as declared, C3 A9 would be two characters and come
// out as C3 83 C2 A9; the expected name keeps C3 A9, so the bytes have to win.
const std::string utf8Latin1Document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                       "<installer><component cid=\"com.installer.appconfigures\">"
                                       "<item name=\"ns_app_displayname\" value=\"Caf\xC3\xA9 Notes\"/>"
                                       "<item name=\"ns_app_legal\" value=\"\xC2\xA9 2026 M\xC3\xBCller\"/>"
                                       "</component></installer>\n";

// Notepad's "ANSI" on a Western Windows, declared: 0x80..0x9F are printable there, and a
// byte that Windows-1252 leaves unassigned (0x81) reaches the output as it is.
const std::string windows1252Document = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                        "<installer><component cid=\"com.installer.appconfigures\">"
                                        "<item name=\"ns_app_displayname\" value=\"Caf\xE9 Notes\"/>"
                                        "<item name=\"ns_app_legal\" value=\"\xA9 2026 M\xFCller \x80 \x93\x81\x94\"/>"
                                        "</component></installer>\n";

const std::string script =
    "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\nVIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\r\n";

// The document is a std::string with its own length because the UTF-16 forms are full of zero
// bytes, which would end a C string early.
struct DocumentCase {
    const char* what;
    std::string document;
    std::optional<std::string> legal;  // what -getconfigure writes; none: the document is not read
    // Matters only where legal has a value, so the case that is not read leaves it empty.
    std::string name;                  // the display name's UTF-8 bytes
};

// A hex escape swallows every hex digit that follows it. Here an l, a space or another escape ends
// each one; a text with a letter from a to f in that place needs a split literal.
const std::string legalUtf8 = "\xC2\xA9 2026 M\xC3\xBCller \xF0\x9F\x98\x80";
const std::string nameUtf8 = "Caf\xC3\xA9 Notes";

// The table copies the strings above when the program starts, and globals of one file are built in
// the order they stand, so it has to stay below them.
const DocumentCase documents[] = {
    {"UTF-16LE with a byte-order mark", le(u"\uFEFF" + settings), legalUtf8, nameUtf8},
    {"UTF-16BE with a byte-order mark", be(u"\uFEFF" + settings), legalUtf8, nameUtf8},
    {"UTF-16LE without a mark, declared", le(declared), legalUtf8, nameUtf8},
    {"UTF-16BE without a mark, declared", be(declared), legalUtf8, nameUtf8},
    {"UTF-16LE with a mark and a declaration", le(u"\uFEFF" + declared), legalUtf8, nameUtf8},
    {"ISO-8859-1, declared", latin1Document, "\xC2\xA9 2026 M\xC3\xBCller", nameUtf8},
    {"Windows-1252, declared", windows1252Document,
     "\xC2\xA9 2026 M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9C\x81\xE2\x80\x9D", nameUtf8},
    {"UTF-8 that declares ISO-8859-1, as before", utf8Latin1Document, "\xC2\xA9 2026 M\xC3\xBCller", nameUtf8},
    {"UTF-16 without a mark or a declaration is not read", le(settings), std::nullopt, ""},
};

// Each build reads each form of the document to the same values, and writes them as UTF-8.
TEST_P(Encodings, DocumentsInEachEncodingGiveTheSameBytes) {
    for (const DocumentCase& c : documents) {
        write("config.xml", c.document);
        // Existing content tells a run that writes nothing from one that writes an empty value.
        write("legal.txt", "old");
        write("setup.nsi", script);
        run({"-getconfigure", "config.xml", "ns_app_legal", "legal.txt"});
        run({"-nsconfig", "config.xml", "setup.nsi"});
        EXPECT_EQ(read("legal.txt"), c.legal.value_or("old")) << c.what;
        const std::string filled = "Name \"" + c.name + "\"\r\nVIAddVersionKey \"LegalCopyright\" \"" +
                                   c.legal.value_or("") + "\"\r\n";
        // A document that is not read must leave the placeholders standing, not fill them with
        // empty text.
        EXPECT_EQ(read("setup.nsi"), c.legal ? filled : script) << c.what;
    }
}

// The line that starts with a semicolon holds no placeholder; its characters of one and two code
// units show that text around the fills survives.
const std::u16string utf16Script = u"\uFEFFName \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n"
                                   u"; caf\u00E9 \u20AC \xD83D\xDE00\r\n"
                                   u"VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\r\n";
const std::u16string utf16Filled = u"\uFEFFName \"Caf\u00E9 Notes\"\r\n"
                                   u"; caf\u00E9 \u20AC \xD83D\xDE00\r\n"
                                   u"VIAddVersionKey \"LegalCopyright\" \"\u00A9 2026 M\u00FCller \xD83D\xDE00\"\r\n";

// A script with a UTF-16 byte-order mark is filled in its own encoding, whatever the
// document's; every other byte stays. Without the mark it is bytes, and nothing is filled.
TEST_P(Encodings, ScriptsWithAUtf16MarkAreFilledInTheirEncoding) {
    for (const std::string& document : {le(u"\uFEFF" + settings), std::string(utf8Latin1Document)}) {
        write("config.xml", document);
        const bool latin1 = document == utf8Latin1Document;
        std::u16string expected = utf16Filled;
        // This document has no emoji, so the space and the two surrogates, three code units, leave
        // the expected value. The closing quote in the search keeps it from matching the emoji in
        // the script's comment line, which must stay.
        if (latin1) expected.replace(expected.find(u" \xD83D\xDE00\""), 3, u"");
        for (const bool bigEndian : {false, true}) {
            const char* what = bigEndian ? "UTF-16BE" : "UTF-16LE";
            write("setup.nsi", utf16(utf16Script, bigEndian));
            run({"-nsconfig", "config.xml", "setup.nsi"});
            EXPECT_EQ(read("setup.nsi"), utf16(expected, bigEndian)) << what << (latin1 ? ", ISO-8859-1" : "");
            // Dropping one code unit removes just the mark. A placeholder's letters then have zero
            // bytes between them, P being 50 00 in little-endian order, so a search for its plain
            // bytes finds nothing.
            const std::string unmarked = utf16(utf16Script.substr(1), bigEndian);
            write("setup.nsi", unmarked);
            run({"-nsconfig", "config.xml", "setup.nsi"});
            EXPECT_EQ(read("setup.nsi"), unmarked) << what << " without a mark";
        }
    }
}

// In a UTF-16 script a placeholder counts only where it starts at a code unit: the same
// bytes one byte off (between two units, which read as other characters) stay as they are.
TEST_P(Encodings, AUtf16PlaceholderOffACodeUnitStays) {
    write("config.xml", le(u"\uFEFF" + settings));
    for (const bool bigEndian : {false, true}) {
        const std::string placeholder = utf16(u"PRODUCT_DISPLAY_NAME_VALUE", bigEndian);
        const std::string text = utf16(u"\uFEFF\u4100", bigEndian) + "\x01" + placeholder + "\x01" +
                                 utf16(u" ", bigEndian) + placeholder;
        write("setup.nsi", text);
        run({"-nsconfig", "config.xml", "setup.nsi"});
        EXPECT_EQ(read("setup.nsi"), text.substr(0, text.size() - placeholder.size()) + utf16(u"Caf\u00E9 Notes", bigEndian))
            << (bigEndian ? "UTF-16BE" : "UTF-16LE");
    }
}

INSTANTIATE_TEST_SUITE_P(, Encodings, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
