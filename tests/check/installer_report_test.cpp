/*
 * Checks how an installer's version resource is read and held against the document's settings.
 * versionFields ties a field to its setting, fieldDifference and fixedVersionDifference put a
 * mismatch into words, and parseVersionBlock supplies the fields and fixed numbers from raw bytes.
 * The helpers node, string and doubleWords build such a block from the inside out, so no built
 * installer is needed.
 */
#include "instconf/check/installer_report.h"

#include <gtest/gtest.h>

#include <map>

namespace instconf {
namespace {

// Going through a map makes the order of versionFields irrelevant, while comparing the whole map
// catches a missing as well as an added field. Both version fields share one setting.
TEST(InstallerReport, MapsEachFieldToItsSetting) {
    std::map<std::string, std::u16string> mapping;
    for (const VersionField& field : versionFields) mapping[field.field] = field.settingName;
    const std::map<std::string, std::u16string> expected = {
        {"ProductName", u"ns_app_displayname"}, {"InternalName", u"ns_app_internalname"},
        {"ProductVersion", u"ns_app_version"},  {"FileVersion", u"ns_app_version"},
        {"CompanyName", u"ns_app_publisher"},   {"LegalCopyright", u"ns_app_legal"},
    };
    EXPECT_EQ(mapping, expected);
}

// Some rows settle which message wins. A placeholder left in the field is reported even where the
// document sets nothing, and an unset value is reported even where the field is empty too. For the
// value "$$5" a field with one $ agrees, and one with two gets a message of its own. In the
// re-encoded row, U+00E9 is C3 A9 in UTF-8, and those two bytes read as Latin-1 give the two
// characters in the field.
TEST(InstallerReport, NamesHowAFieldDiffers) {
    const struct {
        std::u16string field, value;
        // Keeps a setting the document leaves out apart from one it sets to an empty text, which
        // the value alone cannot show.
        bool set;
        std::string difference;
    } cases[] = {
        {u"Northwind Notes", u"Northwind Notes", true, ""},
        {u"Northwind", u"Northwind Notes", true, "cut short"},
        {u"PRODUCT_DISPLAY_NAME_VALUE", u"Northwind Notes", true, "a placeholder left"},
        {u"v PRODUCT_VERSION_VALUE", u"", false, "a placeholder left"},
        // The document's text as makensis makes it: "$\"" is ", "$$" one $.
        {u"Tom \"Pro\" Ltd", u"Tom $\\\"Pro$\\\" Ltd", true, ""},
        {u"Tom \"Pro\" $5", u"Tom $\\\"Pro$\\\" $$5", true, ""},
        {u"Tom \"Pro\" $$5", u"Tom $\\\"Pro$\\\" $$5", true, "its $$ shown as two: VIAddVersionKey takes a $ as it is"},
        {u"Tom $\\\"Pro$\\\" Ltd", u"Tom $\\\"Pro$\\\" Ltd", true, "another value"},
        {u"a\tb", u"a$\\tb", true, ""},
        {u"Caf\u00C3\u00A9", u"Caf\u00E9", true, "re-encoded: its UTF-8 read as Latin-1"},
        {u"Caf? ?", u"Caf\u00E9 \u20AC", true, "re-encoded: characters beyond ASCII became \"?\""},
        {u"", u"Northwind", true, "empty"},
        {u"Northwind", u"", false, "the document does not set it"},
        {u"", u"", false, "the document does not set it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldDifference(c.field, c.value, c.set), c.difference) << c.difference;
    }
}

TEST(InstallerReport, HoldsTheFixedVersionAgainstTheNamedOne) {
    const struct {
        VersionResource::Version fixed;
        std::u16string value;
        std::string difference;
    } cases[] = {
        {{3, 2, 1, 0}, u"3.2.1.0", ""},
        {{3, 2, 1, 0}, u"3.2.1.65536", "a number wrapped: the fixed part keeps 16 bits of each, so 65536 becomes 0"},
        {{3, 2, 1, 1}, u"3.2.1.65537", "a number wrapped: the fixed part keeps 16 bits of each, so 65536 becomes 0"},
        {{1, 0, 0, 0}, u"3.2.1.0", "another version"},
        {{65535, 0, 0, 0}, u"65535.0.0.0", ""},
        // Fewer numbers name the first ones: makensis takes only X.X.X.X, so the script adds the rest.
        {{1, 0, 0, 0}, u"3.2.1", "another version"},
        {{3, 2, 1, 0}, u"3.2.1", ""},
        {{3, 2, 1, 7}, u"3.2.1", ""},
        {{1, 0, 0, 0}, u"3.2.1-beta", "another version"},
        {{3, 2, 1, 0}, u"3.2.1-beta", ""},
        {{3, 2, 1, 4}, u"3.2.1.4.5", ""},  // makensis drops what follows four numbers
        {{3, 0, 0, 0}, u"3..1.0", ""},
        {{1, 0, 0, 0}, u"beta", ""},       // names no version
        {{1, 0, 0, 0}, u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedVersionDifference(c.fixed, c.value), c.difference) << std::string(c.value.begin(), c.value.end());
    }
    EXPECT_EQ(namedVersion(u"3.2.1.0"), (std::vector<std::uint64_t>{3, 2, 1, 0}));
    // A dot at the end adds no zero, so three numbers are named, not four.
    EXPECT_EQ(namedVersion(u"3.2.1."), (std::vector<std::uint64_t>{3, 2, 1}));
    EXPECT_EQ(namedVersion(u"3.2.1.0.9"), (std::vector<std::uint64_t>{3, 2, 1, 0}));
    // Twenty nines exceed 64 bits. The number is capped at 2 to the power of 40, still far beyond
    // 16 bits, and the part after it is read as usual.
    EXPECT_EQ(namedVersion(u"99999999999999999999.1"), (std::vector<std::uint64_t>{1ull << 40, 1}));
    EXPECT_FALSE(namedVersion(u"v3.2.1"));
}

// A version block as a resource compiler writes it: nodes of a length, a value's length,
// a type, a key and the value, each at a multiple of four bytes.
std::string node(const std::u16string& key, const std::string& value, std::uint16_t valueLength, bool text,
                 const std::string& children = "") {
    // Room for the three 16-bit header words, which are filled in at the end because the length
    // depends on the children.
    std::string bytes(6, '\0');
    // The key is written with its closing null, low byte first as in the resource format. The
    // padding after it counts from the node's start, header included.
    for (const char16_t unit : key + u'\0') bytes += std::string{char(unit & 0xFF), char(unit >> 8)};
    while (bytes.size() % 4 != 0) bytes += '\0';
    bytes += value;
    while (bytes.size() % 4 != 0) bytes += '\0';
    bytes += children;
    // Padding before this point is part of the length. For CompanyName with "Nordwind", header and
    // key take 6 + 24 = 30 bytes, padded to 32; the value adds 18, which makes 50, padded to 52.
    const std::size_t length = bytes.size();
    bytes[0] = char(length & 0xFF), bytes[1] = char(length >> 8);
    // The caller passes this length because its unit varies: bytes for a binary value, 16-bit
    // units for text.
    bytes[2] = char(valueLength & 0xFF), bytes[3] = char(valueLength >> 8);
    bytes[4] = text ? 1 : 0;
    while (bytes.size() % 4 != 0) bytes += '\0';
    return bytes;
}

// The value's length counts units with the closing null, so "Northwind" is given as 10 although it
// takes 20 bytes.
std::string string(const std::u16string& key, const std::u16string& value) {
    std::string bytes;
    for (const char16_t unit : value + u'\0') bytes += std::string{char(unit & 0xFF), char(unit >> 8)};
    return node(key, bytes, static_cast<std::uint16_t>(value.size() + 1), true);
}

// Lowest byte first, four bytes for a number, so the thirteen numbers of the fixed part make the
// 52 bytes its node declares.
std::string doubleWords(std::initializer_list<std::uint32_t> values) {
    std::string bytes;
    for (const std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes += char((value >> shift) & 0xFF);
    }
    return bytes;
}

TEST(InstallerReport, ReadsTheFixedPartAndEveryTable) {
    // After the signature and the structure's own version come two numbers for the file version
    // and two for the product version, each holding two parts, the higher one first: 0x30002 is 3
    // and 2, 0x10005 is 1 and 5. Different last parts show up a mix-up of the two versions.
    const std::string fixed = doubleWords({0xFEEF04BD, 0x10000, 0x30002, 0x10000, 0x30002, 0x10005, 0, 0, 0, 0, 0, 0, 0});
    const std::string tables =
        node(u"StringFileInfo", "", 0, true,
             node(u"040904b0", "", 0, true, string(u"CompanyName", u"Northwind") + string(u"LegalCopyright", u"\u00A9 2026")) +
                 node(u"040704b0", "", 0, true, string(u"CompanyName", u"Nordwind")));
    const std::string block = node(u"VS_VERSION_INFO", fixed, 52, false, tables);
    const std::optional<VersionResource> resource = parseVersionBlock(block);
    // The lines below dereference the result, so the test must end here if nothing was parsed; the
    // sizes are asserted before indexing for the same reason.
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->fileVersion, (VersionResource::Version{3, 2, 1, 0}));
    EXPECT_EQ(resource->productVersion, (VersionResource::Version{3, 2, 1, 5}));
    ASSERT_EQ(resource->tables.size(), 2u);
    EXPECT_EQ(resource->tables[0].language, "040904b0");
    ASSERT_EQ(resource->tables[0].strings.size(), 2u);
    EXPECT_EQ(resource->tables[0].strings[1].first, "LegalCopyright");
    EXPECT_EQ(resource->tables[0].strings[1].second, u"\u00A9 2026");
    // Both tables hold a CompanyName; the second language's must not replace or join the first's.
    EXPECT_EQ(resource->tables[1].strings.at(0).second, u"Nordwind");
    // A wrong root key is refused even with a valid fixed part, and so are four bytes, which are
    // less than a node's header.
    EXPECT_FALSE(parseVersionBlock(node(u"SOMETHING_ELSE", fixed, 52, false)));
    EXPECT_FALSE(parseVersionBlock(block.substr(0, 4)));
}

}  // namespace
}  // namespace instconf
