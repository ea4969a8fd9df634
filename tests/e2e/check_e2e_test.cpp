#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "commands/five_passes.h"
#include "end_to_end.h"
#include "instconf/support/utf8.h"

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
    // For a script that makensis compiles: the text the user means its installer to hold
    // (UTF-16 in the installer). The check passes exactly when it does.
    std::string installerShows = {};
};

const std::map<std::string, std::string> complete = {{"config.xml", appConfig(allFiveItems)}, {"setup.nsi", script}};

std::map<std::string, std::string> with(std::map<std::string, std::string> files, const std::string& name,
                                        const std::string& content) {
    files[name] = content;
    return files;
}

// An installer script that makensis compiles into out.exe, its strings uncompressed, so
// that the test can find them: lines go between the head and the empty section.
std::string nsis(const std::string& lines) {
    return "Unicode true\nSetCompress off\nOutFile \"out.exe\"\n" + lines +
           "VIProductVersion \"1.0.0.0\"\nSection\nSectionEnd\n";
}

// The document of the five settings, the publisher's value replaced (XML text).
std::string withPublisher(const std::string& value) {
    std::string items = allFiveItems;
    const std::string old = "value=\"Northwind GmbH\"";
    return appConfig(items.replace(items.find(old), old.size(), "value=\"" + value + "\""));
}

std::map<std::string, std::string> nsisJob(const std::string& config, const std::string& lines) {
    return {{"config.xml", config}, {"setup.nsi", nsis(lines)}};
}

const std::vector<std::string> fill = {"config.xml", "setup.nsi"};
const std::string appId = "cid=\"com.installer.appconfigures\"";

const CheckCase cases[] = {
    {"everything there", complete, fill, 0, "setup.nsi: no placeholder would remain after the fill"},
    {"the settings alone", complete, {"config.xml"}, 0, "ns_app_version = \"3.2.1.0\""},
    {"no document", complete, {"missing.xml", "setup.nsi"}, 1, "missing.xml: cannot be read: "},
    {"an empty document", with(complete, "config.xml", ""), fill, 1, "config.xml: the file is empty"},
    {"a malformed document", with(complete, "config.xml", "<installer>\n  <component>\n</installer>"), fill, 1,
     "config.xml:3:3: not well-formed XML: "},
    {"the top-level element in another case", with(complete, "config.xml", "<Installer/>"), fill, 1,
     "config.xml: the top-level element is \"Installer\", not \"installer\" (names are case-sensitive)"},
    {"another top-level element", with(complete, "config.xml", "<configuration/>"), fill, 1,
     "config.xml: the top-level element is \"configuration\", not \"installer\"\n"},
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
     "config.xml: no element \"component\" with cid=\"com.installer.appconfigures\" under \"installer\" (names and "
     "ids are case-sensitive); its components' ids: com.installer.other"},
    {"a misspelt cid",
     with(complete, "config.xml", "<installer><component cid=\"com.installer.appconfigure\"/></installer>"), fill, 1,
     "; the document has <component cid=\"com.installer.appconfigure\">, not <component " + appId + ">"},
    {"the component element in another case",
     with(complete, "config.xml", "<installer><Component " + appId + "/></installer>"), fill, 1,
     "; the document has <Component " + appId + ">, not <component " + appId + ">"},
    {"a setting the script needs is missing",
     with(complete, "config.xml", appConfig(R"(<item name="ns_app_displayname" value="N"/><item name="ns_app_version" value="1"/>)")),
     fill, 1, "setup.nsi: would remain after the fill: PRODUCT_LEGAL_VALUE 1"},
    {"a missing setting that the script does not need",
     {{"config.xml", appConfig(R"(<item name="ns_app_version" value="1"/>)")}, {"setup.nsi", "v=PRODUCT_VERSION_VALUE"}},
     fill, 0, "ns_app_legal is missing: PRODUCT_LEGAL_VALUE stays"},
    {"a misspelt setting name in the document",
     with(complete, "config.xml", appConfig(R"(<item name="ns_app_verison" value="1"/>)")), fill, 1,
     "ns_app_version is missing: PRODUCT_VERSION_VALUE stays; the component has \"ns_app_verison\" instead\n"},
    {"a setting name in another case",
     with(complete, "config.xml", appConfig(R"(<item name="NS_APP_VERSION" value="1"/>)")), fill, 1,
     "ns_app_version is missing: PRODUCT_VERSION_VALUE stays; the component has \"NS_APP_VERSION\" instead (letter "
     "case counts)"},
    {"the name attribute in another case",
     with(complete, "config.xml", appConfig(R"(<item Name="ns_app_version" value="1"/>)")), fill, 1,
     "ns_app_version is missing: PRODUCT_VERSION_VALUE stays; an item names its setting with \"Name\", not \"name\""},
    {"an empty value", with(complete, "config.xml", appConfig(R"(<item name="ns_app_version" value=""/>)")), fill, 1,
     "ns_app_version is empty: PRODUCT_VERSION_VALUE stays"},
    {"an empty first item, the value in a later one",
     with(complete, "config.xml",
          appConfig(R"(<item name="ns_app_version" value=""/><item name="ns_app_version" value="3.2.1.0"/>)")),
     fill, 1,
     "ns_app_version is empty: PRODUCT_VERSION_VALUE stays; a later item of that name holds \"3.2.1.0\", but the "
     "first counts"},
    {"an empty first component, the values in a later one",
     with(complete, "config.xml",
          "<installer><component " + appId + "/><component " + appId + ">" + allFiveItems + "</component></installer>"),
     fill, 1,
     "ns_app_version is missing: PRODUCT_VERSION_VALUE stays; the 2nd component with " + appId +
         " holds \"3.2.1.0\", but only the first such component counts"},
    {"an item without a value", with(complete, "config.xml", appConfig(R"(<item name="ns_app_version"/>)")), fill, 1,
     "ns_app_version has no \"value\" attribute: PRODUCT_VERSION_VALUE stays\n"},
    {"the value attribute in another case",
     with(complete, "config.xml", appConfig(R"(<item name="ns_app_version" Value="3.2.1.0"/>)")), fill, 1,
     "ns_app_version has no \"value\" attribute: PRODUCT_VERSION_VALUE stays; the item has \"Value\" instead"},
    {"no script", complete, {"config.xml", "missing.nsi"}, 1, "missing.nsi: cannot be read: "},
    {"a script without any of the five placeholders", with(complete, "setup.nsi", "Name \"Northwind\"\n"), fill, 1,
     "setup.nsi: none of the five placeholders occurs in it: instconf would leave it as it is"},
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

    // Near misses: the verdict is what the user wanted, a filled installer.
    {"a misspelt placeholder", nsisJob(appConfig(allFiveItems), "Name \"PRODUCT_VERSON_VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_VERSON_VALUE is none of the five placeholders, and instconf leaves it; did you mean "
     "PRODUCT_VERSION_VALUE?", false, "3.2.1.0"},
    {"a placeholder without one of its underscores",
     nsisJob(appConfig(allFiveItems), "Name \"PRODUCT_DISPLAYNAME_VALUE PRODUCT_VERSION_VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_DISPLAYNAME_VALUE is none of the five placeholders, and instconf leaves it; did you mean "
     "PRODUCT_DISPLAY_NAME_VALUE?", false, "Northwind Notes 3.2.1.0"},
    {"a sixth placeholder", nsisJob(appConfig(allFiveItems), "Name \"PRODUCT_VERSION_VALUE PRODUCT_WEBSITE_VALUE\"\n"),
     fill, 1,
     "setup.nsi:4: PRODUCT_WEBSITE_VALUE is none of the five placeholders, and instconf leaves it: they are "
     "PRODUCT_DISPLAY_NAME_VALUE, PRODUCT_INTERNAL_NAME_VALUE, ", false, "3.2.1.0 https://"},
    {"a placeholder in another case, in a comment",
     nsisJob(appConfig(allFiveItems), "; product_version_value\nName \"PRODUCT_VERSION_VALUE\"\n"), fill, 0,
     "setup.nsi:4: product_version_value is left as it is: placeholders are filled in upper case only "
     "(PRODUCT_VERSION_VALUE)", false, "3.2.1.0"},

    // Values where makensis reads them: the verdict is what the installer then holds.
    {"a quote in a value in a quoted string",
     nsisJob(withPublisher("Tom &quot;Pro&quot;"),
             "!define PUBLISHER \"PRODUCT_PUBLISHER_VALUE\"\nName \"${PUBLISHER}\"\n"),
     fill, 1,
     "setup.nsi:4: PRODUCT_PUBLISHER_VALUE (in a quoted string): a \" in the value ends the NSIS string early: "
     "write it as $\\\" in the document", false, "Tom \"Pro\""},
    {"a dollar sign in a value", nsisJob(withPublisher("Tom $5"), "Name \"PRODUCT_PUBLISHER_VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_PUBLISHER_VALUE (in a quoted string): a $ in the value starts an NSIS variable, and its "
     "text is lost: write it as $$", false, "Tom $5"},
    {"quote and dollar written as NSIS wants them",
     nsisJob(withPublisher("Tom $\\&quot;Pro$\\&quot; $$5"), "Name \"PRODUCT_PUBLISHER_VALUE\"\n"), fill, 0,
     "ns_app_publisher = \"Tom $\\\"Pro$\\\" $$5\"", false, "Tom \"Pro\" $5"},
    {"a doubled dollar in VIAddVersionKey",
     nsisJob(withPublisher("Tom $$5"), "VIAddVersionKey \"CompanyName\" \"PRODUCT_PUBLISHER_VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_PUBLISHER_VALUE (in a quoted string): VIAddVersionKey shows $$ as two dollar signs: "
     "write a single $ there", false, "Tom $5"},
    {"a line break in a value", nsisJob(withPublisher("Tom&#10;Pro"), "Name \"PRODUCT_PUBLISHER_VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_PUBLISHER_VALUE (in a quoted string): a line break in the value ends the NSIS line: "
     "write it as $\\r$\\n", false, "Tom\r\nPro"},
    {"spaces in a value outside quotes",
     nsisJob(appConfig(allFiveItems), "!define NAME PRODUCT_DISPLAY_NAME_VALUE\nName \"${NAME}\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_DISPLAY_NAME_VALUE (outside quotes): the value's spaces split the NSIS line into more "
     "words: put the placeholder in quotes", false, "Northwind Notes"},
    {"a quote in a value that lands in a comment",
     nsisJob(withPublisher("Tom &quot;Pro&quot;"), "; by PRODUCT_PUBLISHER_VALUE\nName \"PRODUCT_VERSION_VALUE\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "3.2.1.0"},

    // instconf's own command lines, and -getconfigure's value.
    {"instconf's -nsconfig line", complete, {"-nsconfig", "config.xml", "setup.nsi"}, 0,
     "setup.nsi: no placeholder would remain after the fill"},
    {"instconf's -getconfigure line", complete, {"-getconfigure", "config.xml", "ns_app_version", "version.txt"}, 0,
     "ns_app_version = \"3.2.1.0\""},
    {"-getconfigure into a folder that is not there", complete,
     {"-getconfigure", "config.xml", "ns_app_version", "nowhere/version.txt"}, 1,
     "nowhere/version.txt: cannot be written: there is no folder nowhere"},
    {"a value for -getconfigure", complete, {"config.xml", "--get", "ns_app_version"}, 0, "ns_app_version = \"3.2.1.0\""},
    {"a missing value for -getconfigure", complete, {"config.xml", "--get", "NS_APP_VERSION"}, 1,
     "NS_APP_VERSION is missing: -getconfigure would write an empty file; did you mean \"ns_app_version\" (letter "
     "case counts)?"},
    {"a misspelt name for -getconfigure", complete, {"config.xml", "--get", "ns_app_verison"}, 1,
     "ns_app_verison is missing: -getconfigure would write an empty file; did you mean \"ns_app_version\"?"},

    // --list, every setting of the component.
    {"the settings listed",
     with(complete, "config.xml",
          appConfig(std::string(allFiveItems) + R"(<item name="ns_app_version" value="9"/><item value="x"/>)")),
     {"config.xml", "--list"}, 0,
     "ns_app_publisher = \"Northwind GmbH\"\nns_app_legal = \"\xC2\xA9 2026 \xE2\x9C\x93\"\n"
     "ns_app_version = \"9\" (does not count: an earlier item has this name)\n"
     "an item without \"name\": not a setting\n"},
    {"no component to list", with(complete, "config.xml", "<installer/>"), {"config.xml", "--list"}, 1,
     "config.xml: no element \"component\" with " + appId},
};

// True when bytes hold the UTF-16LE form of the text, as an installer holds its strings.
bool holdsUtf16(const std::string& bytes, const std::string& utf8) {
    std::string wide;
    for (const char16_t unit : decodeText(utf8)) {
        wide += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    }
    return bytes.find(wide) != std::string::npos;
}

// What instconf's own line for the case is, from the checker's arguments.
std::vector<std::string> instconfLine(const std::vector<std::string>& arguments) {
    if (arguments[0] == "-nsconfig" || arguments[0] == "-getconfigure") return arguments;
    if (arguments.size() == 3) return {"-getconfigure", arguments[0], arguments[2], "value.txt"};
    return {"-nsconfig", arguments[0], arguments.size() == 2 ? arguments[1] : "setup.nsi"};
}

// Every failure of the two commands' tables has a line that names it, and the verdict
// agrees with what instconf then does with the same files: 0 exactly when the script ends
// filled with no placeholder left (and, for a script that makensis compiles, its installer
// holds the text meant), or when the value is there to be written.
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
        if (c.arguments.back() != "--list" && result.output.size() > 1) {
            // The last line is the verdict, and it agrees with the status.
            const std::string& output = result.output;
            const std::string verdict = output.substr(output.rfind('\n', output.size() - 2) + 1);
            EXPECT_EQ(verdict.rfind("instconf would ", 0), 0u) << c.what << ":\n" << output;
            EXPECT_EQ(verdict == "instconf would do the whole job\n", c.status == 0) << c.what << ":\n" << output;
        }
        for (const auto& [name, content] : c.files) EXPECT_EQ(read(name), content) << c.what << ": the check changed it";
        EXPECT_EQ(entries(), before) << c.what;

        if (c.arguments.back() == "--list") continue;  // nothing of instconf's
        const std::vector<std::string> instconf = instconfLine(c.arguments);
        run(instconf);
        bool done;
        if (instconf[0] == "-getconfigure") {
            const std::optional<std::string> value = read(instconf[3]);
            done = value && !value->empty() && isUtf8(*value);
        } else {
            const std::optional<std::string> after = read(instconf[2]);
            // Filled with text: no byte that is not UTF-8 came into a script of UTF-8.
            done = after && *after != c.files.at(instconf[2]) && !holdsAPlaceholder(*after) &&
                   (!isUtf8(c.files.at(instconf[2])) || isUtf8(*after));
        }
        if (!c.installerShows.empty()) {
            const ProcessResult makensis = runProcess({"makensis", "-V1", file("setup.nsi").string()});
            const std::optional<std::string> installer = read("out.exe");
            done = done && makensis.exitCode == 0 && installer && holdsUtf16(*installer, c.installerShows);
        }
        EXPECT_EQ(c.status == 0, done) << c.what << ": instconf did otherwise";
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
        {{"-nsconfig", "config.xml"}, 2, ""},
        {{"-getconfigure", "config.xml", "ns_app_version"}, 2, ""},
        {{"config.xml", "--list", "extra"}, 2, ""},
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
