/*
 * Checks how the encoding of a document is chosen and that its text survives decoding. The first
 * tests call documentEncoding and decodeDocument on byte strings; the rest write files and load
 * them through InstallerConfig, comparing the value, the reported encoding or the place of a
 * fault. Bytes that cannot be decoded are carried as U+DC80 to U+DCFF, so encodeText can give them
 * back. The long documents put characters across the boundaries of conversion slices.
 */
#include "instconf/config/document_encoding.h"
#include "instconf/config/document_text.h"

#include <gtest/gtest.h>

#include <string>

#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
#include "test_support.h"

namespace instconf {
namespace {

using test::utf16;
// Neither helper adds a byte-order mark; a row that wants one starts its text with U+FEFF.
std::string le(std::u16string_view text) { return utf16(text, false); }
std::string be(std::u16string_view text) { return utf16(text, true); }

struct DecisionCase {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
};

// A UTF-16 mark, or a declaration that starts in UTF-16, settles it first. Otherwise the declared
// name counts only when the bytes are not valid UTF-8: with ISO-8859-1 declared, C2 A9 stays UTF-8
// while A9 alone becomes Latin-1. Names match without regard to letter case but must be known
// ones, so windows1252 without its hyphen falls back to UTF-8. A UTF-8 mark overrides the
// declaration.
const DecisionCase decisions[] = {
    {"UTF-16LE with its mark", le(u"\uFEFF<installer/>"), TextEncoding::utf16le},
    {"UTF-16BE with its mark", be(u"\uFEFF<installer/>"), TextEncoding::utf16be},
    {"UTF-16LE without a mark, declared", le(u"<?xml version=\"1.0\"?><installer/>"), TextEncoding::utf16le},
    {"UTF-16BE without a mark, declared", be(u"<?xml version=\"1.0\"?><installer/>"), TextEncoding::utf16be},
    {"UTF-16 without a mark or a declaration is not told from bytes", le(u"<installer/>"), TextEncoding::utf8},
    {"UTF-8 that declares ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xC2\xA9\"/>",
     TextEncoding::utf8},
    {"ASCII that declares ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", TextEncoding::utf8},
    {"Latin-1 that declares ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xA9\"/>",
     TextEncoding::latin1},
    {"Latin-1 that declares latin1, in other letter case, quoted and spaced otherwise",
     "<?xml version='1.0'\r\n  encoding = 'Latin1' ?><a v=\"\xE9\"/>", TextEncoding::latin1},
    {"Latin-1 that declares ISO_8859-1:1987", "<?xml version=\"1.0\" encoding=\"ISO_8859-1:1987\"?>\xE9",
     TextEncoding::latin1},
    {"Windows-1252 that declares windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\x80",
     TextEncoding::windows1252},
    {"Windows-1252 that declares CP1252", "<?xml version=\"1.0\" encoding=\"CP1252\"?>\xE9",
     TextEncoding::windows1252},
    {"UTF-8 that declares windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\xE2\x82\xAC",
     TextEncoding::utf8},
    {"a near name of Windows-1252 is none", "<?xml version=\"1.0\" encoding=\"windows1252\"?>\xE9",
     TextEncoding::utf8},
    {"Latin-1 that declares nothing stays bytes", "<?xml version=\"1.0\"?><a v=\"\xE9\"/>", TextEncoding::utf8},
    {"a UTF-8 byte-order mark before the declaration says UTF-8",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\xE9", TextEncoding::utf8},
    {"a processing instruction is no declaration", "<?xml-model encoding=\"ISO-8859-1\"?>\xE9", TextEncoding::utf8},
    {"a name that ends in encoding is not the encoding",
     "<?xml version=\"1.0\" myencoding=\"latin1\" encoding=\"UTF-8\"?>\xE9", TextEncoding::utf8},
    {"the declaration ends before the name", "<?xml version=\"1.0\"?><a encoding=\"latin1\">\xE9</a>",
     TextEncoding::utf8},
    {"a declaration cut short", "<?xml version=\"1.0\" encoding=\"latin1", TextEncoding::utf8},
    {"empty", "", TextEncoding::utf8},
};

TEST(DocumentEncoding, TheMarkTheStartOrTheBytesWithTheDeclarationDecide) {
    for (const DecisionCase& c : decisions) EXPECT_EQ(documentEncoding(c.bytes), c.encoding) << c.what;
}

TEST(DocumentEncoding, DecodesEachEncodingToTheSameText) {
    // decodeDocument keeps the mark as the first character, so a caller has to expect U+FEFF
    // there.
    const WideString text = u"\uFEFF<a v=\"\u00A9 \u00FC\"/>";
    EXPECT_EQ(decodeDocument("\xEF\xBB\xBF<a v=\"\xC2\xA9 \xC3\xBC\"/>", TextEncoding::utf8), text);
    EXPECT_EQ(decodeDocument(le(text), TextEncoding::utf16le), text);
    EXPECT_EQ(decodeDocument(be(text), TextEncoding::utf16be), text);
    // In Latin-1 each byte is the character of the same number, so EF BB BF is no mark here but
    // three characters.
    EXPECT_EQ(decodeDocument("\xEF\xBB\xBF<a v=\"\xA9 \xFC\"/>", TextEncoding::latin1),
              u"\u00EF\u00BB\u00BF<a v=\"\u00A9 \u00FC\"/>");
}

// Windows-1252 is ISO-8859-1 but for 0x80..0x9F, where it has printable characters; the
// five bytes it leaves unassigned are kept as bytes that are not text.
TEST(DocumentEncoding, ReadsWindows1252) {
    const struct {
        const char* bytes;
        WideString text;
    } cases[] = {
        {"Caf\xE9 \x80", u"Caf\u00E9 \u20AC"},
        {"\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E",
         u"\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"},
        {"\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
         u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178"},
        {"\x81\x8D\x8F\x90\x9D", u"\xDC81\xDC8D\xDC8F\xDC90\xDC9D"},
        {"\x7F\xA0\xFF", u"\u007F\u00A0\u00FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeDocument(c.bytes, TextEncoding::windows1252), c.text) << c.bytes;
    // The five unassigned bytes must survive the round trip: 81 becomes U+DC81 and is written back
    // as 81.
    EXPECT_EQ(encodeText(decodeDocument("\x81\x8D\x8F\x90\x9D", TextEncoding::windows1252)),
              "\x81\x8D\x8F\x90\x9D");
}

class DocumentEncodingLoad : public test::TempDirTest {};

// This text and settingsUtf8 must be changed together, since one value is expected from both. The
// surrogate pair D83D DE00 here is U+1F600, the bytes F0 9F 98 80 there.
const std::u16string_view settings =
    u"<installer>\r\n  <component cid=\"c\"><item name=\"k\" value=\"\u00A9 M\u00FCller \xD83D\xDE00\"/>"
    u"</component>\r\n</installer>\r\n";
const char settingsUtf8[] =
    "<installer>\r\n  <component cid=\"c\"><item name=\"k\" value=\"\xC2\xA9 M\xC3\xBCller \xF0\x9F\x98\x80\"/>"
    "</component>\r\n</installer>\r\n";
const WideString expected = u"\u00A9 M\u00FCller \xD83D\xDE00";

// Every build reads the same value from each form of the document, and says how it read it.
TEST_F(DocumentEncodingLoad, EveryFormGivesTheSameValue) {
    // No mark in front, so the byte order has to be told from the first bytes of the declaration;
    // the name UTF-16 does not give it.
    const WideString declared = WideString(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n") + WideString(settings);
    const struct {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        // The single-byte encodings have no code for U+1F600, so their rows leave it out and
        // expect a value of their own.
        WideString value;
    } cases[] = {
        {"UTF-8", settingsUtf8, TextEncoding::utf8, expected},
        {"UTF-16LE with its mark", le(u"\uFEFF" + WideString(settings)), TextEncoding::utf16le, expected},
        {"UTF-16BE with its mark", be(u"\uFEFF" + WideString(settings)), TextEncoding::utf16be, expected},
        {"UTF-16LE declared", le(declared), TextEncoding::utf16le, expected},
        {"UTF-16BE declared", be(declared), TextEncoding::utf16be, expected},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<installer><component cid=\"c\">"
                       "<item name=\"k\" value=\"\xA9 M\xFCller\"/></component></installer>",
         TextEncoding::latin1, u"\u00A9 M\u00FCller"},
        {"Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<installer><component cid=\"c\">"
                         "<item name=\"k\" value=\"\xA9 M\xFCller \x80\x99\"/></component></installer>",
         TextEncoding::windows1252, u"\u00A9 M\u00FCller \u20AC\u2122"},
        {"UTF-8 that declares ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<installer>"
                                           "<component cid=\"c\"><item name=\"k\" value=\"\xC2\xA9 M\xC3\xBCller\"/>"
                                           "</component></installer>",
         TextEncoding::utf8, u"\u00A9 M\u00FCller"},
    };
    for (const auto& c : cases) {
        write("config.xml", c.bytes);
        InstallerConfig config;
        ASSERT_TRUE(config.load(path("config.xml"))) << c.what;
        EXPECT_EQ(config.getConfigure(u"c", u"k"), c.value) << c.what;
        EXPECT_EQ(config.loadReport().encoding, c.encoding) << c.what;
    }
}

// A fault in a UTF-16 document is placed by its characters, as in UTF-8.
TEST_F(DocumentEncodingLoad, FaultsArePlacedInCharacters) {
    for (const std::string& bytes : {le(u"\uFEFF<installer>\r\n  <a v=\"\u00A9\xD83D\xDE00\" <"),
                                     be(u"<?xml version=\"1.0\"?>\n<installer>\r\n  <a v=\"\u00A9\xD83D\xDE00\" <")}) {
        write("config.xml", bytes);
        InstallerConfig config;
        EXPECT_FALSE(config.load(path("config.xml")));
        const LoadReport& report = config.loadReport();
        EXPECT_EQ(report.outcome, LoadReport::Outcome::malformed);
        EXPECT_EQ(report.line, bytes[0] == '\0' ? 3u : 2u);
        EXPECT_EQ(report.column, 13u);
    }
}

// Long enough to be turned into UTF-8 in slices, with a surrogate pair and an odd byte at
// their boundaries, for a build that parses UTF-8.
TEST_F(DocumentEncodingLoad, LongDocumentsKeepEveryCharacter) {
    const WideString start = u"\uFEFF<installer><component cid=\"c\"><item name=\"k\" value=\"";
    for (const std::size_t pairAt : {std::size_t{1} << 19, (std::size_t{1} << 19) - 1, (std::size_t{1} << 19) + 1}) {
        // Puts the high half of the pair at index pairAt - 1 of the whole text. With pairAt at
        // 2^19 the pair straddles that unit, which is 1 MiB into the file; with one less it ends
        // just before, and with one more it begins exactly there.
        WideString value(pairAt - start.size() - 1, u'a');
        value += u"\xD83D\xDE00\u00A9";
        value += WideString(1 << 19, u'b');
        const WideString text = start + value + u"\"/></component></installer>";
        for (const bool bigEndian : {false, true}) {
            write("config.xml", utf16(text, bigEndian) + "!");  // the odd byte is text after the element
            InstallerConfig config;
            ASSERT_TRUE(config.load(path("config.xml"))) << pairAt;
            // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both strings of about a
            // million characters on a failure.
            EXPECT_TRUE(config.getConfigure(u"c", u"k") == value) << pairAt << (bigEndian ? " BE" : " LE");
        }
    }
}

// A value of euro signs, each three bytes of UTF-8 for one of the document, across the
// slices in which a build that parses UTF-8 turns it.
TEST_F(DocumentEncodingLoad, Windows1252GrowsThreefoldIntoUtf8) {
    // These 2^21 + 1 bytes become 6291459 in UTF-8, three for each euro sign, so output space
    // sized by the input length would not do.
    const std::string euros((std::size_t{1} << 21) + 1, '\x80');
    write("config.xml", "<?xml version=\"1.0\" encoding=\"cp1252\"?><installer><component cid=\"c\"><item "
                        "name=\"k\" value=\"" + euros + "\"/></component></installer>");
    InstallerConfig config;
    ASSERT_TRUE(config.load(path("config.xml")));
    // In UTF-16 a euro sign is one unit again, so the value has as many units as the file had 80
    // bytes.
    EXPECT_TRUE(config.getConfigure(u"c", u"k") == WideString(euros.size(), u'\u20AC'));
}

}  // namespace
}  // namespace instconf
