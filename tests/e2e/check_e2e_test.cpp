#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "commands/five_passes.h"
#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using Check = EndToEnd;

const std::string script = "Name \"PRODUCT_DISPLAY_NAME_VALUE PRODUCT_VERSION_VALUE\"\r\n"
                           "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\r\n";

// ASCII in UTF-16, little-endian unless told otherwise, with a byte-order mark unless told otherwise.
std::string utf16(const std::string& ascii, bool bigEndian = false, bool mark = true) {
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// In UTF-8 or in UTF-16: a user reads either as a placeholder left in the script.
bool holdsAPlaceholder(const std::string& text) {
    for (const std::string& placeholder : productPlaceholderNames) {
        if (text.find(placeholder) != std::string::npos) return true;
        if (text.find(utf16(placeholder, false, false)) != std::string::npos) return true;
        if (text.find(utf16(placeholder, true, false)) != std::string::npos) return true;
    }
    return false;
}

// Whether every byte is part of a UTF-8 sequence (by the lead bytes' lengths alone, which
// tells a Latin-1 byte from a character).
bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                                 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The five items with a legal notice in ISO-8859-1.
const std::string latin1Items = "<item name=\"ns_app_displayname\" value=\"Caf\xE9\"/>"
                                "<item name=\"ns_app_internalname\" value=\"Cafe\"/>"
                                "<item name=\"ns_app_version\" value=\"1.0\"/>"
                                "<item name=\"ns_app_publisher\" value=\"M\xFCller\"/>"
                                "<item name=\"ns_app_legal\" value=\"\xA9 2026\"/>";

struct CheckCase {
    const char* what;
    std::map<std::string, std::string> files;  // name and content; "config.xml" and "setup.nsi" by default
    std::vector<std::string> arguments;
    int status;
    std::string line;  // a line of the report that names the cause
    bool secondLink = false;  // setup.nsi gets a second name
};

const std::map<std::string, std::string> complete = {{"config.xml", appConfig(allFiveItems)}, {"setup.nsi", script}};

std::map<std::string, std::string> with(std::map<std::string, std::string> files, const std::string& name,
                                        const std::string& content) {
    files[name] = content;
    return files;
}

const std::vector<std::string> fill = {"config.xml", "setup.nsi"};

const CheckCase cases[] = {
    {"everything there", complete, fill, 0, "setup.nsi: no placeholder would remain after the fill"},
    {"the settings alone", complete, {"config.xml"}, 0, "ns_app_version = \"3.2.1.0\""},
    {"no document", complete, {"missing.xml", "setup.nsi"}, 1, "missing.xml: cannot be read: "},
    {"an empty document", with(complete, "config.xml", ""), fill, 1, "config.xml: the file is empty"},
    {"a malformed document", with(complete, "config.xml", "<installer>\n  <component>\n</installer>"), fill, 1,
     "config.xml:3:3: not well-formed XML: "},
    {"another top-level element", with(complete, "config.xml", "<Installer/>"), fill, 1,
     "config.xml: the top-level element is not \"installer\" (names are case-sensitive)"},
    {"a UTF-16 document", with(complete, "config.xml", utf16(appConfig(allFiveItems))), fill, 0,
     "config.xml: read as UTF-16LE\n"},
    {"a UTF-16BE document without a byte-order mark but with a declaration",
     with(complete, "config.xml", utf16("<?xml version=\"1.0\"?>" + appConfig(allFiveItems), true, false)), fill, 0,
     "config.xml: read as UTF-16BE\n"},
    {"a UTF-16 document without a byte-order mark or a declaration",
     with(complete, "config.xml", utf16(appConfig(allFiveItems), false, false)), fill, 1,
     "(the file looks like UTF-16 without a byte-order mark or an XML declaration; instconf reads the document as "
     "UTF-8)"},
    {"an ISO-8859-1 document",
     with(complete, "config.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + appConfig(latin1Items)), fill,
     0, "config.xml: read as ISO-8859-1, as its declaration says: it is not valid UTF-8\n"},
    {"values with bytes that are not UTF-8", with(complete, "config.xml", appConfig(latin1Items)), fill, 1,
     "ns_app_publisher holds bytes that are not UTF-8 (FC): "},
    {"a value with bytes that are not UTF-8 for -getconfigure", with(complete, "config.xml", appConfig(latin1Items)),
     {"config.xml", "--get", "ns_app_legal"}, 1, "ns_app_legal holds bytes that are not UTF-8 (A9): "},
    {"no application component",
     with(complete, "config.xml", "<installer><component cid=\"com.installer.other\"/></installer>"), fill, 1,
     "config.xml: no element \"component\" with cid=\"com.installer.appconfigures\" under \"installer\""},
    {"a setting the script needs is missing",
     with(complete, "config.xml", appConfig(R"(<item name="ns_app_displayname" value="N"/><item name="ns_app_version" value="1"/>)")),
     fill, 1, "setup.nsi: would remain after the fill: PRODUCT_LEGAL_VALUE 1"},
    {"a missing setting that the script does not need",
     {{"config.xml", appConfig(R"(<item name="ns_app_version" value="1"/>)")}, {"setup.nsi", "v=PRODUCT_VERSION_VALUE"}},
     fill, 0, "ns_app_legal is missing: PRODUCT_LEGAL_VALUE stays"},
    {"an empty value", with(complete, "config.xml", appConfig(R"(<item name="ns_app_version" value=""/>)")), fill, 1,
     "ns_app_version is empty: PRODUCT_VERSION_VALUE stays"},
    {"an item without a value", with(complete, "config.xml", appConfig(R"(<item name="ns_app_version"/>)")), fill, 1,
     "ns_app_version has no \"value\" attribute: PRODUCT_VERSION_VALUE stays"},
    {"no script", complete, {"config.xml", "missing.nsi"}, 1, "missing.nsi: cannot be read: "},
    {"a UTF-16 script", with(complete, "setup.nsi", utf16(script)), fill, 0,
     "setup.nsi: UTF-16LE, as its byte-order mark says: filled in that encoding\n"},
    {"a UTF-16BE script", with(complete, "setup.nsi", utf16(script, true)), fill, 0,
     "setup.nsi: placeholders found: PRODUCT_DISPLAY_NAME_VALUE 1, PRODUCT_VERSION_VALUE 1, PRODUCT_LEGAL_VALUE 1\n"},
    {"a UTF-16 script with a placeholder that would remain",
     {{"config.xml", appConfig(R"(<item name="ns_app_version" value="1"/>)")}, {"setup.nsi", utf16(script, true)}},
     fill, 1, "setup.nsi: would remain after the fill: PRODUCT_DISPLAY_NAME_VALUE 1, PRODUCT_LEGAL_VALUE 1\n"},
    {"a UTF-16 script without a byte-order mark", with(complete, "setup.nsi", utf16(script, false, false)), fill, 1,
     "setup.nsi: looks like UTF-16LE without a byte-order mark: instconf reads the script as bytes and fills no "
     "placeholder in it"},
    {"a folder as the script", with(complete, "folder/inside.nsi", ""), {"config.xml", "folder"}, 1, "folder: "},
    {"a script with a second link is filled in place", complete, fill, 0,
     "setup.nsi: would be overwritten in place, not replaced by a new file: the file has more than one link", true},
    {"a value for -getconfigure", complete, {"config.xml", "--get", "ns_app_version"}, 0, "ns_app_version = \"3.2.1.0\""},
    {"a missing value for -getconfigure", complete, {"config.xml", "--get", "NS_APP_VERSION"}, 1,
     "NS_APP_VERSION is missing: -getconfigure would write an empty file"},
};

// Every failure of the two commands' tables has a line that names it, and the verdict
// agrees with what instconf then does with the same files: 0 exactly when the script ends
// with no placeholder left (or the value is there to be written).
TEST_P(Check, SaysWhyAndAgreesWithInstconf) {
    for (const CheckCase& c : cases) {
        fs::remove_all(dir());
        fs::create_directory(dir());
        for (const auto& [name, content] : c.files) {
            fs::create_directories(file(name).parent_path());
            write(name, content);
        }
        if (c.secondLink) fs::create_hard_link(file("setup.nsi"), file("second-name.nsi"));
        const std::vector<std::string> before = entries();
        const ProcessResult result = check(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.what << ":\n" << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << c.what << ":\n" << result.output;
        for (const auto& [name, content] : c.files) EXPECT_EQ(read(name), content) << c.what << ": the check changed it";
        EXPECT_EQ(entries(), before) << c.what;

        if (c.arguments.size() == 3) continue;  // --get: the value line is the whole answer
        std::vector<std::string> instconf = {"-nsconfig", c.arguments[0]};
        instconf.push_back(c.arguments.size() == 2 ? c.arguments[1] : "setup.nsi");
        run(instconf);
        const std::optional<std::string> after = read(instconf[2]);
        // Filled with text: no byte that is not UTF-8 came into a script of UTF-8.
        const bool filled = after && *after != c.files.at(instconf[2]) && !holdsAPlaceholder(*after) &&
                            (!isUtf8(c.files.at(instconf[2])) || isUtf8(*after));
        const bool nothingToFill = after && !holdsAPlaceholder(c.files.at(instconf[2]));
        EXPECT_EQ(c.status == 0, filled || nothingToFill) << c.what << ": instconf did otherwise";
    }
}

TEST_P(Check, UsageHelpAndVersion) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    } cases[] = {
        {{}, 2, ""},
        {{"config.xml", "setup.nsi", "extra"}, 2, ""},
        {{"config.xml", "--get"}, 2, ""},
        {{"--verbose", "config.xml"}, 2, ""},
        {{"--help"}, 0, "Usage: instconf-check CONFIG [TEXTFILE]\n"},
        {{"--version"}, 0, "instconf-check " INSTCONF_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = check(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        if (c.status == 2) {
            EXPECT_NE(result.output.find("Usage: instconf-check"), std::string::npos) << result.output;
        }
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(, Check, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
