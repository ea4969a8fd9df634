#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "commands/five_passes.h"
#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using Check = EndToEnd;
using CheckNative = EndToEnd;

const std::string script = "Unicode true\r\nName \"PRODUCT_DISPLAY_NAME_VALUE PRODUCT_VERSION_VALUE\"\r\n"
                           "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\r\n";

// ASCII in UTF-16, little-endian unless told otherwise, with a byte-order mark unless told otherwise.
std::string utf16(const std::string& ascii, bool bigEndian = false, bool mark = true) {
    // The mark is the character U+FEFF in the chosen byte order: FE FF big-endian, FF FE
    // little-endian.
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    // An ASCII character becomes one 16-bit unit with a zero high byte: 'N' is 4E 00 little-endian
    // and 00 4E big-endian. The braces build a two-character string, which keeps the zero byte; a
    // C string literal would end at it.
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// In UTF-8 or in UTF-16: a user reads either as a placeholder left in the script.
bool holdsAPlaceholder(const std::string& text) {
    // The search goes by bytes in all three forms, whatever the encoding of the text is. The
    // UTF-16 forms are made without a byte-order mark, since a mark stands only at the start of a
    // file and a placeholder inside it would then not match.
    for (const std::string& placeholder : productPlaceholderNames) {
        if (text.find(placeholder) != std::string::npos) return true;
        if (text.find(utf16(placeholder, false, false)) != std::string::npos) return true;
        if (text.find(utf16(placeholder, true, false)) != std::string::npos) return true;
    }
    // Only the exact names count here. A near miss such as PRODUCT_VERSON_VALUE passes, so the
    // rows about misspelt names rely on the text of the installer, or on the script being
    // unchanged.
    return false;
}

// Whether every byte is part of a UTF-8 sequence (by the lead bytes' lengths alone, which
// tells a Latin-1 byte from a character).
bool isUtf8(const std::string& text) {
    // The loop has no step of its own: i moves on by the length of a whole sequence at the end of
    // the body, so it stands on a lead byte at each turn.
    for (std::size_t i = 0; i < text.size();) {
        // Through unsigned char, because a plain char may be signed: 0xE9 would then be negative
        // and count as less than 0x80, that is, as ASCII.
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot begin a sequence: a
        // continuation byte 80..BF, or C0, C1 and F5 upwards. The sign in "\xA9 2026" is such a
        // byte, so that Latin-1 text is refused at once.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                                 : 0;
        // The length is tested against the end first, so that the loop below stays inside the
        // text. A sequence cut off at the end makes the text not UTF-8.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            // A continuation byte has the bits 10 at its top. In the Latin-1 "M\xFCller" the lead
            // FC already fails; in "Caf\xE9" followed by a quote and a slash, E9 asks for two more
            // bytes and the quote, 22, is none.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    // An empty text gets here too and counts as UTF-8, so callers that need some text test for
    // emptiness themselves.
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
    // A text the installer must not hold besides: the value spelt otherwise in another place.
    std::string installerLacks = {};
    std::string absentLine = {};  // a line the report must not hold
    // For a script that makensis compiles: the product version X.X.X.X that its version
    // resource is meant to hold.
    std::string productVersion = {};
};

// Must stand after script and before cases: objects at namespace scope in one file are initialized
// in the order of their definitions, and each of these copies the one before it.
const std::map<std::string, std::string> complete = {{"config.xml", appConfig(allFiveItems)}, {"setup.nsi", script}};

// Takes the map by value, so that the shared complete stays as it is and a row changes only its
// own copy. A name that is already there gets the new content; a new name is added beside the
// others.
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
    // A copy, since replace changes the string in place.
    std::string items = allFiveItems;
    const std::string old = "value=\"Northwind GmbH\"";
    // The old text must occur in allFiveItems: otherwise find returns npos and replace throws
    // std::out_of_range. The new value is put in as it stands, so a quote has to come as &quot; or
    // it would end the attribute.
    return appConfig(items.replace(items.find(old), old.size(), "value=\"" + value + "\""));
}

// The two files of a row whose installer makensis builds; the given lines become part of the
// script that nsis frames.
std::map<std::string, std::string> nsisJob(const std::string& config, const std::string& lines) {
    return {{"config.xml", config}, {"setup.nsi", nsis(lines)}};
}

// The five settings with one of them set to value (XML text).
std::string withValue(const std::string& setting, const std::string& value) {
    std::string items = allFiveItems;
    // Finds where the value's text begins. The 15 counts the characters around the setting's name:
    // six for name=" and nine for the quote, the space and value=". With ns_app_version, 14
    // characters long, the value starts 29 characters after the match. The setting has to be in
    // allFiveItems, written in just this order and spacing.
    const std::size_t at = items.find("name=\"" + setting + "\" value=\"") + setting.size() + 15;
    // Cuts from the value's first character up to its closing quote, so the old value may have any
    // length.
    return appConfig(items.replace(at, items.find('"', at) - at, value));
}

// A script whose versions are the version's placeholder: makensis stops at one it does not take.
const std::string versionScript = "Unicode true\nSetCompress off\nOutFile \"out.exe\"\n"
                                  "VIProductVersion \"PRODUCT_VERSION_VALUE\"\n"
                                  "VIAddVersionKey \"FileVersion\" \"v PRODUCT_VERSION_VALUE\"\nSection\nSectionEnd\n";

// The legal notice by way of a define, as the bundled example writes it, in the version resource only.
const std::string legalByDefine = "!define LEGAL \"PRODUCT_LEGAL_VALUE\"\n"
                                  "VIAddVersionKey \"LegalCopyright\" \"${LEGAL}\"\n";

// A document in a legacy encoding with the legal notice "Café €" as Notepad's "ANSI" saves it.
std::string ansiDocument(const std::string& declared) {
    // The two bytes that matter read differently by encoding: E9 is an accented e in both
    // Windows-1252 and ISO-8859-1, but 80 is the euro sign in the first and the control character
    // U+0080 in the second. The declared name alone decides which one a reader gets.
    std::string items = allFiveItems;
    const std::string old = "&#xA9; 2026 &#x2713;";
    return "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n" +
           appConfig(items.replace(items.find(old), old.size(), "Caf\xE9 \x80"));
}

const std::vector<std::string> fill = {"config.xml", "setup.nsi"};

// The version script of a build whose version the document gives.
std::map<std::string, std::string> versionJob(const std::string& version) {
    return {{"config.xml", withValue("ns_app_version", version)}, {"setup.nsi", versionScript}};
}

// A legal notice that ends in a backslash, in a comment that ends the line before OutFile.
const std::string commentBeforeOutFile = "Unicode true\nSetCompress off\n; Legal: PRODUCT_LEGAL_VALUE\n"
                                         "OutFile \"out.exe\"\nVIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"
                                         "VIProductVersion \"1.0.0.0\"\nSection\nSectionEnd\n";

// The script's own defines beside the placeholders, one of them unquoted where it is used.
const std::string definesHeader = "!define NAME \"PRODUCT_DISPLAY_NAME_VALUE\"\n!define VER \"PRODUCT_VERSION_VALUE\"\n";
// The attribute as it is written in a document. The same text serves to build documents and to
// match the reports that quote it.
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
     "config.xml:1: no element \"component\" with cid=\"com.installer.appconfigures\" under \"installer\" (names and "
     "ids are case-sensitive); its components' ids: com.installer.other"},
    {"a misspelt cid",
     with(complete, "config.xml", "<installer><component cid=\"com.installer.appconfigure\"/></installer>"), fill, 1,
     "; the document has <component cid=\"com.installer.appconfigure\">, not <component " + appId + ">"},
    {"the component element in another case",
     with(complete, "config.xml", "<installer><Component " + appId + "/></installer>"), fill, 1,
     "; the document has <Component " + appId + ">, not <component " + appId + ">"},
    {"a setting the script needs is missing",
     with(complete, "config.xml", appConfig(R"(<item name="ns_app_displayname" value="N"/><item name="ns_app_version" value="1"/>)")),
     fill, 1, "setup.nsi:3: would remain after the fill: PRODUCT_LEGAL_VALUE\n"},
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
     fill, 1, "setup.nsi:2: would remain after the fill: PRODUCT_DISPLAY_NAME_VALUE\n"
             "setup.nsi:3: would remain after the fill: PRODUCT_LEGAL_VALUE\n"},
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
    {"a placeholder in another case in a define that VIProductVersion reads",
     {{"config.xml", appConfig(allFiveItems)},
      {"setup.nsi", "Unicode true\nSetCompress off\nOutFile \"out.exe\"\n!define VERSION \"Product_Version_Value\"\n"
                    "VIProductVersion \"${VERSION}\"\nName \"PRODUCT_DISPLAY_NAME_VALUE\"\nSection\nSectionEnd\n"}},
     fill, 1,
     "setup.nsi:4: Product_Version_Value is left as it is: placeholders are filled in upper case only, and makensis "
     "reads it here as a value; write PRODUCT_VERSION_VALUE", false, "Northwind Notes", "", "", "3.2.1.0"},
    {"a placeholder in another case as a command's argument",
     nsisJob(appConfig(allFiveItems), "Caption \"product_display_name_value\"\nName \"PRODUCT_VERSION_VALUE\"\n"), fill, 1,
     "setup.nsi:4: product_display_name_value is left as it is: placeholders are filled in upper case only, and "
     "makensis reads it here as a value; write PRODUCT_DISPLAY_NAME_VALUE", false, "Northwind Notes"},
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

    // A value follows its defines to where it lands, also through an included file.
    {"a dollar by way of a define in VIAddVersionKey",
     nsisJob(withValue("ns_app_legal", "Costs $5"), legalByDefine), fill, 0,
     "setup.nsi: followed each value", false, "Costs $5"},
    {"a doubled dollar by way of a define in VIAddVersionKey",
     nsisJob(withValue("ns_app_legal", "Costs $$5"), legalByDefine), fill, 1,
     "PRODUCT_LEGAL_VALUE (where it lands in VIAddVersionKey, in a quoted string): VIAddVersionKey shows $$ as two "
     "dollar signs", false, "Costs $5"},
    {"a define chain through an included file, a doubled dollar",
     {{"config.xml", withValue("ns_app_publisher", "Tom $$5")},
      {"setup.nsi", nsis("!define PUBLISHER \"PRODUCT_PUBLISHER_VALUE\"\n!include \"company.nsh\"\n")},
      {"company.nsh", "!define COMPANY \"${PUBLISHER} Ltd\"\nVIAddVersionKey \"CompanyName\" \"${COMPANY}\"\n"}},
     fill, 1, "where it lands in VIAddVersionKey", false, "Tom $5 Ltd"},
    {"a define chain through an included file, a dollar",
     {{"config.xml", withValue("ns_app_publisher", "Tom $5")},
      {"setup.nsi", nsis("!define PUBLISHER \"PRODUCT_PUBLISHER_VALUE\"\n!include \"company.nsh\"\n")},
      {"company.nsh", "!define COMPANY \"${PUBLISHER} Ltd\"\nVIAddVersionKey \"CompanyName\" \"${COMPANY}\"\n"}},
     fill, 0, "ns_app_publisher = \"Tom $5\"", false, "Tom $5 Ltd"},
    {"a dollar that lands in VIAddVersionKey and at run time",
     nsisJob(withValue("ns_app_publisher", "Tom $\\&quot;Pro$\\&quot; $$5"),
             "!define PUB \"PRODUCT_PUBLISHER_VALUE\"\nVIAddVersionKey \"CompanyName\" \"${PUB}\"\n"
             "Caption \"${PUB}\"\n"),
     fill, 1, "give VIAddVersionKey a define in which each $$ is one $, !searchreplace PUB_SHOWN \"${PUB}\" \"$$\" "
     "\"$\", used there in backquotes as `${PUB_SHOWN}`", false, "Tom \"Pro\" $5", "Tom \"Pro\" $$5"},
    {"a dollar that lands at run time and, made one by !searchreplace, in VIAddVersionKey",
     nsisJob(withValue("ns_app_publisher", "Tom $\\&quot;Pro$\\&quot; $$5"),
             "!define PUB \"PRODUCT_PUBLISHER_VALUE\"\n!searchreplace PUB_SHOWN \"${PUB}\" \"$$\" \"$\"\n"
             "VIAddVersionKey \"CompanyName\" `${PUB_SHOWN}`\nCaption \"${PUB}\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Tom \"Pro\" $5", "Tom \"Pro\" $$5"},
    {"a quote that !searchreplace reads, used in double quotes",
     nsisJob(withValue("ns_app_publisher", "Tom $\\&quot;Pro$\\&quot; $$5"),
             "!define PUB \"PRODUCT_PUBLISHER_VALUE\"\n!searchreplace PUB_SHOWN \"${PUB}\" \"$$\" \"$\"\n"
             "VIAddVersionKey \"CompanyName\" \"${PUB_SHOWN}\"\nCaption \"${PUB}\"\n"),
     fill, 1, "a \" in the value ends the NSIS string early"},
    {"a version that makensis does not take", {{"config.xml", withValue("ns_app_version", "3.2.1-beta")},
                                                {"setup.nsi", versionScript}},
     fill, 1, "VIProductVersion takes X.X.X.X, four numbers parted by dots: makensis stops at \"3.2.1-beta\"", false,
     "v 3.2.1-beta"},
    {"a slash in a value that names the installer's file",
     {{"config.xml", withValue("ns_app_version", "3.2/1")},
      {"setup.nsi", "Unicode true\nOutFile \"out-PRODUCT_VERSION_VALUE.exe\"\nSection\nSectionEnd\n"}},
     fill, 1, "setup.nsi:2: PRODUCT_VERSION_VALUE (in a quoted string): OutFile names the installer's file", false,
     "3.2/1"},
    {"a version that makensis takes", {{"config.xml", withValue("ns_app_version", "3.2.1.0")},
                                       {"setup.nsi", versionScript}},
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "v 3.2.1.0"},

    // makensis's own rules: each verdict agrees with the installer that makensis builds.
    {"the script's own names beside the placeholders",
     nsisJob(appConfig(allFiveItems), "!define PRODUCT_VERSION_MAJOR 3\n; see PRODUCT_PUBLISHER_URL\n"
                                      "Name \"PRODUCT_DISPLAY_NAME_VALUE ${PRODUCT_VERSION_MAJOR}\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Northwind Notes 3", "", "did you mean"},
    {"a guess that is none of the script's names is a notice",
     nsisJob(appConfig(allFiveItems), "; PRODUCT_VERSION_VALU\nName \"PRODUCT_DISPLAY_NAME_VALUE\"\n"), fill, 0,
     "setup.nsi:4: PRODUCT_VERSION_VALU is left as it is; a notice", false, "Northwind Notes"},
    {"a define chain, quoted", nsisJob(appConfig(allFiveItems), "!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                                                "!define X \"${N}\"\nName \"${X}\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Northwind Notes"},
    {"a define chain, unquoted", nsisJob(appConfig(allFiveItems), "!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                                                  "!define X ${N}\nName \"${X}\"\n"),
     fill, 1, "setup.nsi:5: !define X ${N}: a value with a space is used there outside quotes, which stops makensis (",
     false, "Northwind Notes"},
    {"a company from the publisher, unquoted",
     nsisJob(appConfig(allFiveItems), "!define PUB \"PRODUCT_PUBLISHER_VALUE\"\n!define COMPANY ${PUB}\n"
                                      "VIAddVersionKey \"CompanyName\" \"${COMPANY}\"\n"),
     fill, 1, "setup.nsi:5: !define COMPANY ${PUB}: a value with a space is used there outside quotes", false,
     "Northwind GmbH"},
    {"a macro's argument, unquoted",
     nsisJob(appConfig(allFiveItems), "!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n!macro TITLE t\nCaption \"${t}\"\n"
                                      "!macroend\n!insertmacro TITLE ${N}\n"),
     fill, 1, "setup.nsi:8: !insertmacro TITLE ${N}: a value with a space is used there outside quotes", false,
     "Northwind Notes"},
    {"a LogicLib comparison, unquoted",
     nsisJob(appConfig(allFiveItems), "!include LogicLib.nsh\n!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                      "Function .onInit\n${If} $0 == ${N}\n${EndIf}\nFunctionEnd\nName \"${N}\"\n"),
     fill, 1, "setup.nsi:7: ${If} $0 == ${N}: a value with a space is used there outside quotes", false,
     "Northwind Notes"},
    {"a !if, unquoted", nsisJob(appConfig(allFiveItems), "!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                                         "!if ${N} == x\n!endif\nName \"${N}\"\n"),
     fill, 1, "setup.nsi:5: !if ${N} == x: a value with a space is used there outside quotes", false,
     "Northwind Notes"},
    {"a define used unquoted in a command", nsisJob(appConfig(allFiveItems), "!define N \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                                                             "\nName ${N}\n"),
     fill, 1, "setup.nsi:6: PRODUCT_DISPLAY_NAME_VALUE (where it lands in Name, outside quotes): the value's spaces",
     false, "Northwind Notes"},
    {"a version that makensis takes, while another value's spaces stop it",
     nsisJob(appConfig(allFiveItems), "VIFileVersion \"PRODUCT_VERSION_VALUE\"\n!define N PRODUCT_DISPLAY_NAME_VALUE\n"),
     fill, 1, "!define N PRODUCT_DISPLAY_NAME_VALUE: a value with a space is used there outside quotes", false, "", "",
     "VIFileVersion takes"},
    {"a !searchparse of the version", nsisJob(appConfig(allFiveItems), "!define VER \"PRODUCT_VERSION_VALUE\"\n"
                                              "!searchparse \"${VER}\" \"\" MAJOR \".\" MINOR \".\"\n"
                                              "Name \"v${MAJOR}.${MINOR}\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "v3.2"},
    {"a value ending in a backslash at the end of a comment",
     {{"config.xml", withValue("ns_app_legal", "Data in C:\\Northwind\\")}, {"setup.nsi", commentBeforeOutFile}}, fill,
     1, "setup.nsi:3: PRODUCT_LEGAL_VALUE (in a comment): the value ends in \\ at the end of a comment, which joins "
        "the next line to this one", false, "Data in C:\\Northwind\\"},
    {"a value ending in a backslash inside the line",
     {{"config.xml", withValue("ns_app_legal", "Data in C:\\Northwind\\")},
      {"setup.nsi", nsis("VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n")}},
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Data in C:\\Northwind\\"},
    {"a value ending in $\\ before the closing quote",
     nsisJob(withValue("ns_app_legal", "cost $\\"), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 1, "setup.nsi:4: PRODUCT_LEGAL_VALUE (in a quoted string): the value ends in $\\, which makes the closing \"",
     false, "cost \\"},
    {"a value that starts a comment outside quotes",
     nsisJob(withValue("ns_app_internalname", ";Northwind"), "!define INTERNAL PRODUCT_INTERNAL_NAME_VALUE\n"
                                                             "Name \"x${INTERNAL}\"\n"),
     fill, 1, "setup.nsi:4: PRODUCT_INTERNAL_NAME_VALUE (outside quotes): the value starts with ;, which starts a "
              "comment there", false, "x;Northwind"},
    {"$\\ before a line's end joins it: the line after is counted",
     nsisJob(withPublisher("Tom $5"), "BrandingText \"a$\\\nb\"\nName \"PRODUCT_PUBLISHER_VALUE\"\n"), fill, 1,
     "setup.nsi:6: PRODUCT_PUBLISHER_VALUE (in a quoted string): a $ in the value starts an NSIS variable", false,
     "Tom $5"},
    {"a version part above 65535", versionJob("65536.0.0.0"), fill, 1,
     "VIProductVersion takes numbers from 0 to 65535: makensis stores 65536 as 0 in the version resource", false,
     "v 65536.0.0.0", "", "", "65536.0.0.0"},
    {"a build number above 65535", versionJob("10.4.2.99999"), fill, 1, "makensis stores 99999 as 34463", false,
     "v 10.4.2.99999", "", "", "10.4.2.99999"},
    {"a version of five parts", versionJob("1.2.3.4.5"), fill, 1,
     "VIProductVersion takes four numbers: makensis stores 1.2.3.4 and drops \".5\"", false, "v 1.2.3.4.5", "", "",
     "1.2.3.4.5"},
    {"the largest version", versionJob("65535.0.0.1"), fill, 0, "setup.nsi: no placeholder would remain after the fill",
     false, "v 65535.0.0.1", "", "", "65535.0.0.1"},

    {"a line that the value makes longer than makensis reads",
     nsisJob(withValue("ns_app_legal", std::string(16400, 'A')), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 1, "setup.nsi:4: PRODUCT_LEGAL_VALUE (its line): the filled line is 16435 characters long, and makensis "
              "reads at most 16382", false, std::string(16400, 'A')},
    {"a long line that makensis still reads",
     nsisJob(withValue("ns_app_legal", std::string(16300, 'A')), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, std::string(16300, 'A')},
    {"a name that the script's header defines",
     {{"config.xml", appConfig(allFiveItems)}, {"names.nsh", "!define PRODUCT_SKU_VALUE 7\n"},
      {"setup.nsi", nsis("!include \"names.nsh\"\nBrandingText \"PRODUCT_SKU_VALUE\"\nName \"PRODUCT_DISPLAY_NAME_VALUE\"\n")}},
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Northwind Notes", "",
     "PRODUCT_SKU_VALUE is"},

    // Includes, both ways.
    {"a placeholder in an included file",
     {{"config.xml", appConfig(allFiveItems)},
      {"setup.nsi", nsis("!include \"v.nsh\"\nName \"PRODUCT_DISPLAY_NAME_VALUE\"\nCaption \"${VER}\"\n")},
      {"v.nsh", "!define VER \"PRODUCT_VERSION_VALUE\"\n"}},
     fill, 1, "setup.nsi: PRODUCT_VERSION_VALUE stays in v.nsh: instconf fills only setup.nsi", false, "3.2.1.0"},
    {"an included file judged alone",
     {{"config.xml", appConfig(allFiveItems)}, {"defs.nsh", definesHeader},
      {"setup.nsi", nsis("!include \"defs.nsh\"\nName \"${NAME}\"\n")}},
     {"-nsconfig", "config.xml", "defs.nsh"}, 0, "defs.nsh: judged alone, as makensis reads it by itself"},
    {"an included file judged in its includer",
     {{"config.xml", appConfig(allFiveItems)}, {"defs.nsh", definesHeader},
      {"setup.nsi", nsis("!include \"defs.nsh\"\n!define X ${NAME}\nName \"${X}\"\n")}},
     {"config.xml", "defs.nsh", "--in", "setup.nsi"}, 1,
     "setup.nsi:5: !define X ${NAME}: a value with a space is used there outside quotes"},
    {"an included file judged in an includer that does not include it",
     {{"config.xml", appConfig(allFiveItems)}, {"defs.nsh", definesHeader}, {"setup.nsi", nsis("Name \"a\"\n")}},
     {"config.xml", "defs.nsh", "--in", "setup.nsi"}, 0, "setup.nsi: does not !include defs.nsh by its name"},

    // Branches and the build's own defines.
    {"a placeholder in a branch not taken",
     nsisJob(appConfig(allFiveItems), "!ifdef LEGACY\nCaption PRODUCT_DISPLAY_NAME_VALUE\n!else\n"
                                      "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n!endif\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Northwind Notes"},
    {"a placeholder in the branch that the build's define selects",
     nsisJob(appConfig(allFiveItems), "!ifdef LEGACY\nCaption PRODUCT_DISPLAY_NAME_VALUE\n!else\n"
                                      "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n!endif\n"),
     {"-DLEGACY", "config.xml", "setup.nsi"}, 1, "setup.nsi:5: PRODUCT_DISPLAY_NAME_VALUE (outside quotes): the value's "
                                                 "spaces split", false, "Northwind Notes"},

    // Encodings and ANSI installers.
    {"a script in Windows-1252 with a value beyond ASCII",
     nsisJob(appConfig(allFiveItems), "; (c) \xA9 Northwind\nVIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 1, "setup.nsi: neither UTF-8 nor UTF-16, and values beyond ASCII would land among its bytes", false,
     "\xC2\xA9 2026 \xE2\x9C\x93"},
    {"an ANSI installer with a value beyond ASCII",
     {{"config.xml", withValue("ns_app_publisher", "\xC5\xA0" "ev\xC4\x8D\xC3\xADk")},
      {"setup.nsi", "Unicode false\nSetCompress off\nOutFile \"out.exe\"\nName \"PRODUCT_PUBLISHER_VALUE\"\n"
                    "Section\nSectionEnd\n"}},
     fill, 1, "setup.nsi:4: PRODUCT_PUBLISHER_VALUE (where it lands): the installer is ANSI", false,
     "\xC5\xA0" "ev\xC4\x8D\xC3\xADk"},
    {"an installer without Unicode true, a value in ASCII",
     {{"config.xml", appConfig(allFiveItems)},
      {"setup.nsi", "SetCompress off\nOutFile \"out.exe\"\nName \"PRODUCT_PUBLISHER_VALUE\"\nSection\nSectionEnd\n"}},
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "Northwind GmbH"},

    // Characters, not bytes: a character beyond the BMP whose low half lies in U+DC80..U+DCFF.
    {"a character beyond the BMP", with(complete, "config.xml", withValue("ns_app_legal", "\xF0\x9F\x92\xA1 \xF0\x9F\x92\x80")),
     {"-getconfigure", "config.xml", "ns_app_legal", "legal.txt"}, 0, "ns_app_legal = \"\xF0\x9F\x92\xA1 \xF0\x9F\x92\x80\""},
    {"a character beyond the BMP as references", with(complete, "config.xml", withValue("ns_app_legal", "&#x1F4A1;")),
     fill, 0, "ns_app_legal = \"\xF0\x9F\x92\xA1\""},
    {"a control character is shown escaped", with(complete, "config.xml", withValue("ns_app_legal", "a&#x85;b")),
     {"config.xml", "--list"}, 0, "ns_app_legal = \"aU+0085b\"\n"},
    {"a stray byte in a setting that the script does not use",
     {{"config.xml", withValue("ns_app_legal", "\xA9 2026")}, {"setup.nsi", "v=PRODUCT_VERSION_VALUE"}}, fill, 0,
     "ns_app_legal holds bytes that are not UTF-8 (A9): "},

    // Near misses glued to letters, or with other separators; a real word stays alone.
    {"a misspelt placeholder glued to a letter before", nsisJob(appConfig(allFiveItems), "Name \"vPRODUCT_VERSON_VALUE\"\n"),
     fill, 1, "setup.nsi:4: vPRODUCT_VERSON_VALUE is none of the five placeholders, and instconf leaves it; did you "
     "mean PRODUCT_VERSION_VALUE?", false, "3.2.1.0"},
    {"a misspelt placeholder glued to a letter after", nsisJob(appConfig(allFiveItems), "Name \"PRODUCT_VERSON_VALUEs\"\n"),
     fill, 1, "setup.nsi:4: PRODUCT_VERSON_VALUEs is none of the five placeholders", false, "3.2.1.0"},
    {"hyphens for underscores", nsisJob(appConfig(allFiveItems), "Name \"PRODUCT-VERSION-VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT-VERSION-VALUE is none of the five placeholders, and instconf leaves it; did you mean "
     "PRODUCT_VERSION_VALUE?", false, "3.2.1.0"},
    {"a dot for an underscore", nsisJob(appConfig(allFiveItems), "Name \"PRODUCT_VERSION.VALUE\"\n"), fill, 1,
     "setup.nsi:4: PRODUCT_VERSION.VALUE is none of the five placeholders", false, "3.2.1.0"},
    {"a define named like a placeholder's start",
     nsisJob(appConfig(allFiveItems), "!define PRODUCT_VERSION \"PRODUCT_VERSION_VALUE\"\nName \"${PRODUCT_VERSION}\"\n"),
     fill, 0, "setup.nsi: no placeholder would remain after the fill", false, "3.2.1.0", "", "PRODUCT_VERSION is"},

    // Documents saved as "ANSI".
    {"an ANSI document declared as windows-1252", nsisJob(ansiDocument("windows-1252"), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 0, "config.xml: read as Windows-1252, as its declaration says: it is not valid UTF-8\n", false, "Caf\xC3\xA9 \xE2\x82\xAC"},
    {"an ANSI document declared as ISO-8859-1", nsisJob(ansiDocument("ISO-8859-1"), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 1, "ns_app_legal holds control characters (U+0080), which an installer shows as such: in ISO-8859-1 the "
     "bytes 0x80..0x9F are control characters; a file saved as \"ANSI\" is Windows-1252, so declare "
     "encoding=\"windows-1252\"", false, "Caf\xC3\xA9 \xE2\x82\xAC", "", "\xC2\x80"},
    {"an ANSI document without a declaration", nsisJob(ansiDocument("UTF-8"), "VIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"),
     fill, 1, "or declare its encoding: encoding=\"windows-1252\" for a file saved as \"ANSI\", "
     "encoding=\"ISO-8859-1\" for Latin-1", false, "Caf\xC3\xA9 \xE2\x82\xAC", "", "\x80"},
    {"a UTF-16 document without a mark that fails to parse",
     with(complete, "config.xml", utf16("<?xml version=\"1.0\"?>\n<installer><component>", false, false)), fill, 1,
     "config.xml: read as UTF-16LE\n", false, "", "", "instconf reads the document as UTF-8"},

    // Arguments the wrong way round.
    {"the document and the script swapped", complete, {"-nsconfig", "setup.nsi", "config.xml"}, 2,
     "the arguments are the wrong way round: config.xml is the document, and the document comes first"},
    {"the name and the output file swapped", complete, {"-getconfigure", "config.xml", "version.txt", "ns_app_version"}, 2,
     "the arguments are the wrong way round: ns_app_version is a setting and version.txt looks like a file"},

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
     "config.xml:1: no element \"component\" with " + appId},
};

// True when bytes hold the UTF-16LE form of the text, as an installer holds its strings.
bool holdsUtf16(const std::string& bytes, const std::string& utf8) {
    return bytes.find(instconf::test::utf16(decodeText(utf8), false)) != std::string::npos;
}

// True when an installer holds the text as it shows it: in UTF-16, or, for text in ASCII,
// also as the bytes of an ANSI installer.
bool holdsText(const std::string& installer, const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return holdsUtf16(installer, utf8) || (ascii && installer.find(utf8) != std::string::npos);
}

// What instconf's own line for the case is, from the checker's arguments.
std::vector<std::string> instconfLine(const std::vector<std::string>& given) {
    std::vector<std::string> arguments;  // without the checker's options for the build
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--in" || given[i] == "-INPUTCHARSET") {
            ++i;
        } else if (given[i].rfind("-D", 0) != 0 && given[i].rfind("-X", 0) != 0 && given[i] != "-NOCD" &&
                   given[i] != "-NOCONFIG") {
            arguments.push_back(given[i]);
        }
    }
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
        const ProcessResult plain = check(c.arguments);
        EXPECT_EQ(plain.exitCode, c.status) << c.what << ":\n" << plain.output;
        // A failed check starts with the error to fix; a passed one holds none.
        const std::string first = plain.output.substr(0, plain.output.find('\n'));
        EXPECT_EQ(first.find(": error: ") != std::string::npos, c.status != 0) << c.what << ":\n" << plain.output;
        EXPECT_EQ(plain.output.find(": error: ") != std::string::npos, c.status != 0) << c.what << ":\n" << plain.output;
        std::vector<std::string> verbose = c.arguments;
        verbose.insert(verbose.begin(), "--verbose");
        const ProcessResult result = check(verbose);
        EXPECT_EQ(result.exitCode, c.status) << c.what << ":\n" << result.output;
        EXPECT_NE(causes(result.output).find(c.line), std::string::npos) << c.what << ":\n" << result.output;
        if (!c.absentLine.empty()) {
            EXPECT_EQ(causes(result.output).find(c.absentLine), std::string::npos) << c.what << ":\n" << result.output;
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
        if (!c.installerShows.empty() || c.files.at("setup.nsi").find("OutFile \"out.exe\"") != std::string::npos) {
            std::vector<std::string> makensisLine = {"makensis", "-V1"};
            for (const std::string& argument : c.arguments) {
                if (argument.rfind("-D", 0) == 0) makensisLine.push_back(argument);
            }
            makensisLine.push_back(file("setup.nsi").string());
            const ProcessResult makensis = runProcess(makensisLine);
            const std::optional<std::string> installer = read("out.exe");
            done = done && makensis.exitCode == 0 && installer &&
                   (c.installerShows.empty() || holdsText(*installer, c.installerShows)) &&
                   (c.installerLacks.empty() || !holdsText(*installer, c.installerLacks)) &&
                   (c.productVersion.empty() || fixedProductVersion(*installer) == c.productVersion);
        }
        EXPECT_EQ(c.status == 0, done) << c.what << ": instconf did otherwise";
    }
}

// A document and a script as users write them, a line each, so that a finding's line means
// something; each mistake below is one change to them.
std::string userDocument(const std::string& from = "", const std::string& to = "") {
    std::string text = "<?xml version=\"1.0\"?>\n<installer>\n  <component cid=\"com.installer.appconfigures\">\n"
                       "    <item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>\n"
                       "    <item name=\"ns_app_internalname\" value=\"NorthwindNotes\"/>\n"
                       "    <item name=\"ns_app_version\" value=\"3.2.1.0\"/>\n"
                       "    <item name=\"ns_app_publisher\" value=\"Northwind GmbH\"/>\n"
                       "    <item name=\"ns_app_legal\" value=\"(c) 2026\"/>\n  </component>\n</installer>\n";
    return from.empty() ? text : text.replace(text.find(from), from.size(), to);
}
std::string userScript(const std::string& from = "", const std::string& to = "") {
    std::string text = "Unicode true\nOutFile \"out.exe\"\nName \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                       "VIProductVersion \"PRODUCT_VERSION_VALUE\"\n"
                       "VIAddVersionKey \"CompanyName\" \"PRODUCT_PUBLISHER_VALUE\"\nSection\nSectionEnd\n";
    return from.empty() ? text : text.replace(text.find(from), from.size(), to);
}

// Twenty mistakes that users make, one row each: a failed check starts with the error to
// fix, where it is and how to fix it.
TEST_P(Check, StartsWithTheErrorToFix) {
    const std::vector<std::string> fillLine = {"-nsconfig", "installer.xml", "setup.nsi"};
    const struct {
        const char* what;
        std::string document;
        std::string script;
        std::vector<std::string> arguments;
        int status;
        std::string first;  // the start of the first line
        std::string fix;    // in the first line
    } cases[] = {
        {"a misspelt setting name", userDocument("\"ns_app_version\"", "\"ns_app_verison\""), userScript(), fillLine, 1,
         "installer.xml:6: error: ns_app_version is missing: ", "the component has \"ns_app_verison\" instead"},
        {"a setting name in another case", userDocument("\"ns_app_version\"", "\"NS_APP_VERSION\""), userScript(),
         fillLine, 1, "installer.xml:6: error: ns_app_version is missing: ", "(letter case counts)"},
        {"an empty value", userDocument("\"3.2.1.0\"", "\"\""), userScript(), fillLine, 1,
         "installer.xml:6: error: ns_app_version is empty: ", "PRODUCT_VERSION_VALUE stays"},
        {"the value attribute in another case", userDocument("value=\"3.2.1.0\"", "Value=\"3.2.1.0\""), userScript(),
         fillLine, 1, "installer.xml:6: error: ns_app_version has no \"value\" attribute", "the item has \"Value\" instead"},
        {"a misspelt component id", userDocument("appconfigures", "appconfigure"), userScript(), fillLine, 1,
         "installer.xml:2: error: no element \"component\" with cid=", "the document has <component cid="},
        {"a malformed document", userDocument("</component>", "</componet>"), userScript(), fillLine, 1,
         "installer.xml:9:", "error: not well-formed XML: "},
        {"a document that is not there", userDocument(), userScript(), {"-nsconfig", "missing.xml", "setup.nsi"}, 1,
         "missing.xml: error: cannot be read: ", "(a relative path, looked for in "},
        {"a misspelt placeholder", userDocument(), userScript("Name \"PRODUCT_DISPLAY_NAME_VALUE\"", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\nCaption \"PRODUCT_VERSON_VALUE\""),
         fillLine, 1, "setup.nsi:4: error: PRODUCT_VERSON_VALUE is none of the five placeholders",
         "did you mean PRODUCT_VERSION_VALUE?"},
        {"a placeholder in another case that makensis reads",
         userDocument(), userScript("VIProductVersion \"PRODUCT_VERSION_VALUE\"",
                                    "!define VERSION \"Product_Version_Value\"\nVIProductVersion \"${VERSION}\""),
         fillLine, 1, "setup.nsi:4: error: Product_Version_Value is left as it is: ", "write PRODUCT_VERSION_VALUE"},
        {"a quote in a value", userDocument("Northwind GmbH", "Tom &quot;Pro&quot;"), userScript(), fillLine, 1,
         "setup.nsi:5: error: PRODUCT_PUBLISHER_VALUE (in a quoted string): ", "write it as $\\\" in the document"},
        {"a dollar sign in a value", userDocument("Northwind Notes", "Notes $5"), userScript(), fillLine, 1,
         "setup.nsi:3: error: PRODUCT_DISPLAY_NAME_VALUE (in a quoted string): a $ in the value", "write it as $$"},
        {"a version that makensis does not take", userDocument("3.2.1.0", "3.2.1-beta"), userScript(), fillLine, 1,
         "setup.nsi:4: error: PRODUCT_VERSION_VALUE (", "takes X.X.X.X"},
        {"spaces outside quotes", userDocument(), userScript("Name \"PRODUCT_DISPLAY_NAME_VALUE\"", "Name PRODUCT_DISPLAY_NAME_VALUE"),
         fillLine, 1, "setup.nsi:3: error: PRODUCT_DISPLAY_NAME_VALUE (outside quotes): ", "put the placeholder in quotes"},
        {"the wrong script", userDocument(), "Name \"Northwind\"\n", fillLine, 1,
         "setup.nsi: error: none of the five placeholders occurs in it", ""},
        {"a placeholder in an included header", userDocument(),
         userScript("Name \"PRODUCT_DISPLAY_NAME_VALUE\"", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n!include \"v.nsh\""),
         fillLine, 1, "setup.nsi: error: PRODUCT_LEGAL_VALUE stays in v.nsh: instconf fills only setup.nsi", ""},
        {"the document and the script swapped", userDocument(), userScript(),
         {"-nsconfig", "setup.nsi", "installer.xml"}, 2,
         "instconf-check: error: the arguments are the wrong way round: installer.xml is the document", ""},
        {"-getconfigure's name and output swapped, with --run", userDocument(), userScript(),
         {"--run", "-getconfigure", "installer.xml", "version.txt", "ns_app_version"}, 2,
         "instconf-check: error: the arguments are the wrong way round: ", "the name comes before the output file"},
        {"the command word in upper case, with --run", userDocument(), userScript(),
         {"--run", "-NSCONFIG", "installer.xml", "setup.nsi"}, 2,
         "instconf-check: error: instconf takes -nsconfig in lower case only", ""},
        {"an output in a folder that is not there", userDocument(), userScript(),
         {"-getconfigure", "installer.xml", "ns_app_version", "nowhere/version.txt"}, 1,
         "nowhere/version.txt: error: cannot be written: there is no folder nowhere", ""},
        {"a misspelt name asked for", userDocument(), userScript(), {"installer.xml", "--get", "ns_app_verison"}, 1,
         "installer.xml:6: error: ns_app_verison is missing: -getconfigure would write an empty file",
         "did you mean \"ns_app_version\"?"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir());
        fs::create_directory(dir());
        write("installer.xml", c.document);
        write("setup.nsi", c.script);
        write("v.nsh", "!define LEGAL \"PRODUCT_LEGAL_VALUE\"\n");
        const ProcessResult result = check(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.what << ":\n" << result.output;
        const std::string first = result.output.substr(0, result.output.find('\n'));
        EXPECT_EQ(first.rfind(c.first, 0), 0u) << c.what << ":\n" << result.output;
        EXPECT_NE(first.find(c.fix), std::string::npos) << c.what << ":\n" << result.output;
        EXPECT_FALSE(fs::exists(file("version.txt")) || fs::exists(file("ns_app_version"))) << c.what;
    }
}

// A publisher that lands both in the version resource, which takes a $ as it is, and in the
// uninstall entry, where $$ is one $: the check fails it with the line that makes it right,
// and the script with that line builds what is meant in both places, as the bundled example
// does (it holds the line).
TEST_P(Check, AValueInTwoKindsOfPlaceGetsALineThatMakesItRight) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    write("config.xml", withPublisher("Tom $\\&quot;Pro$\\&quot; $$5"));
    const std::string define = "!define PUBLISHER \"PRODUCT_PUBLISHER_VALUE\"\n";
    const std::string registry = "Section\nWriteRegStr HKCU \"Software\\Northwind\" \"Publisher\" \"${PUBLISHER}\"\nSectionEnd\n";
    write("setup.nsi", nsis(define + "VIAddVersionKey \"CompanyName\" \"${PUBLISHER}\"\n" + registry));
    const ProcessResult both = check({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(both.exitCode, 1) << both.output;
    const std::string advice = "!searchreplace PUBLISHER_SHOWN \"${PUBLISHER}\" \"$$\" \"$\", used there in backquotes as "
                               "`${PUBLISHER_SHOWN}`";
    EXPECT_NE(both.output.find(advice), std::string::npos) << both.output;
    EXPECT_EQ(both.output.find("shows $$ as two dollar signs"), std::string::npos) << both.output;

    write("setup.nsi", nsis(define + "!searchreplace PUBLISHER_SHOWN \"${PUBLISHER}\" \"$$\" \"$\"\n"
                                     "VIAddVersionKey \"CompanyName\" `${PUBLISHER_SHOWN}`\n" + registry));
    const ProcessResult derived = check({"-nsconfig", "config.xml", "setup.nsi"});
    if (GetParam().name == "native") EXPECT_EQ(derived.exitCode, 0) << derived.output;
    run({"-nsconfig", "config.xml", "setup.nsi"});
    ASSERT_EQ(runProcess({"makensis", "-V1", file("setup.nsi").string()}).exitCode, 0);
    const std::optional<std::string> installer = read("out.exe");
    ASSERT_TRUE(installer);
    // CompanyName and the registry's string, each read as meant; nowhere a doubled dollar.
    const std::string meant = utf16("Tom \"Pro\" $5", false, false);
    const std::size_t first = installer->find(meant);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(installer->find(meant, first + 1), std::string::npos);
    EXPECT_FALSE(holdsUtf16(*installer, "$$5"));
    const ProcessResult resource = check({"--verbose", "config.xml", "--installer", "out.exe"});
    EXPECT_NE(resource.output.find("CompanyName \"Tom \"Pro\" $5\" is ns_app_publisher\n"), std::string::npos)
        << resource.output;
}

// Each mistake in the arguments is named, also with --run, which then runs nothing; instconf,
// given the same, does nothing, but for the arguments the wrong way round, which it takes
// as they are.
TEST_P(Check, NamesEachMistakeInTheArguments) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // a line of it
        bool usage = true;   // the usage follows
    } cases[] = {
        {{}, 2, "instconf-check: error: no arguments: "},
        {{"config.xml", "setup.nsi", "extra"}, 2, "\"extra\" is one too many"},
        {{"config.xml", "--get"}, 2, "--get needs the setting's name after it"},
        {{"--verbos", "config.xml"}, 2, "unknown option \"--verbos\""},
        {{"config.xml", "--list", "extra"}, 2, "--list takes nothing after it: \"extra\" is one too many"},
        {{"-nsconfig", "config.xml"}, 2, "-nsconfig needs 2 arguments after it: the script (TEXTFILE) is missing; it "
                                         "would do nothing"},
        {{"-nsconfig"}, 2, "the document (CONFIG) and the script (TEXTFILE) are missing"},
        {{"-nsconfig", "config.xml", "setup.nsi", "extra"}, 2, "-nsconfig takes 2 arguments after it: \"extra\" is one "
                                                                "too many; it would do nothing"},
        {{"-getconfigure", "config.xml", "ns_app_version"}, 2, "the output file (OUTFILE) is missing"},
        {{"-NSCONFIG", "config.xml", "setup.nsi"}, 2, "instconf takes -nsconfig in lower case only; it would do nothing"},
        {{"-GetConfigure", "config.xml", "ns_app_version", "v.txt"}, 2, "instconf takes -getconfigure in lower case only"},
        {{"--nsconfig", "config.xml", "setup.nsi"}, 2, "instconf takes -nsconfig with one hyphen"},
        {{"-nsconfg", "config.xml", "setup.nsi"}, 2, "\"-nsconfg\" is none of instconf's commands; did you mean -nsconfig?"},
        {{"--run", "-NSCONFIG", "config.xml", "setup.nsi"}, 2, "instconf takes -nsconfig in lower case only"},
        {{"--run", "-getconfigure", "config.xml", "v.txt", "ns_app_version"}, 2,
         "instconf-check: error: the arguments are the wrong way round: ns_app_version is a setting and v.txt looks "
         "like a file", false},
        {{"--run", "-nsconfig", "setup.nsi", "config.xml"}, 2,
         "instconf-check: error: the arguments are the wrong way round: config.xml is the document", false},
        {{"--diff", "-getconfigure", "ns_app_version", "config.xml", "v.txt"}, 2,
         "the arguments are the wrong way round: config.xml is the document", false},
        {{"--help"}, 0, "Usage: instconf-check CONFIG [TEXTFILE]\n"},
        {{"--version"}, 0, "instconf-check " INSTCONF_VERSION "\n"},
    };
    write("config.xml", appConfig(allFiveItems));
    for (const auto& c : cases) {
        write("setup.nsi", script);
        const std::vector<std::string> before = entries();
        const ProcessResult result = check(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
        if (c.status != 2) continue;
        EXPECT_EQ(entries(), before) << result.output;  // no run of instconf left a file
        EXPECT_EQ(read("setup.nsi"), script) << result.output;
        EXPECT_EQ(result.output.find("Usage: instconf-check") != std::string::npos, c.usage) << result.output;
        if (c.usage) {
            run(c.arguments);
            EXPECT_EQ(read("setup.nsi"), script) << "instconf did something";
        }
    }
}

// An output that instconf would not write fails the check, by the writer's own decision,
// and the check agrees with what instconf then does. As root the runs are nobody's, whom
// the modes hold back.
class CheckOutput : public EndToEnd {
protected:
    void expectRefused(const std::string& what, const std::string& output) {
        fs::remove_all(dir());
        fs::create_directory(dir());
        ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
        write("config.xml", appConfig(allFiveItems));
        fs::create_directory(file("folder"));
        ASSERT_EQ(mkfifo(file("pipe").c_str(), 0666), 0);
        ASSERT_EQ(chmod(file("pipe").c_str(), 0666), 0);  // whatever the umask: nobody may open it
        write("readonly.txt", "old");
        ASSERT_EQ(chmod(file("readonly.txt").c_str(), 0444), 0);
        fs::create_directory(file("locked"));
        ASSERT_EQ(chmod(file("locked").c_str(), 0555), 0);
        ProcessOptions options;
        if (GetParam().name == "native" && geteuid() == 0) {
            options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        const std::vector<std::string> arguments = {"-getconfigure", "config.xml", "ns_app_version", output};
        std::vector<std::string> command = GetParam().checker;
        command.insert(command.end(), arguments.begin(), arguments.end());
        options.workingDirectory = dir().string();
        const ProcessResult checked = runProcess(command, options);
        EXPECT_EQ(checked.exitCode, 1) << what << ":\n" << checked.output;
        EXPECT_NE(causes(checked.output).find(output + ": cannot be written: "), std::string::npos)
            << what << ":\n" << checked.output;
        run(arguments, options);
        const std::optional<std::string> after = output == "pipe" ? std::nullopt : read(output);
        EXPECT_TRUE(!after || *after != "3.2.1.0") << what << ": instconf wrote it";
        ASSERT_EQ(chmod(file("locked").c_str(), 0755), 0);
    }
};
using CheckOutputNative = CheckOutput;

// Each call empties the folder first, so the three do not depend on one another or on their order.
// These cases run for all the binaries.
TEST_P(CheckOutput, AFolderAReadOnlyFileAndAnEmptyName) {
    expectRefused("a folder", "folder");
    expectRefused("a read-only file", "readonly.txt");
    expectRefused("an empty name", "");
}

TEST_P(CheckOutputNative, APipeWithoutAReader) {
    // Not for instconf.exe: Wine has no pipes on disk.
    expectRefused("a pipe without a reader", "pipe");
}

TEST_P(CheckOutputNative, ANewFileInAFolderThatTheCallerMayNotWrite) {
    // Not for instconf.exe: Wine does not hold a Windows program to a folder's Unix mode.
    expectRefused("a new file in a folder that the caller may not write", "locked/new.txt");
}

// The system call that the process is blocked in (-1 while it runs), or none where the
// kernel does not show it.
std::optional<long> systemCallOf(pid_t process) {
    std::ifstream syscall("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    if (!(syscall >> first)) return std::nullopt;
    return first == "running" ? -1 : std::strtol(first.c_str(), nullptr, 10);
}

// True once the process is blocked in openat, as a writer of a pipe is until a reader comes.
bool waitsInOpen(pid_t process) { return systemCallOf(process) == SYS_openat; }

// A pipe given as the script (or as -getconfigure's output) is never opened, whatever the
// checker is asked: its writer, waiting for a reader, goes on waiting, and what it writes
// reaches the reader that comes after.
TEST_P(CheckNative, APipeIsNotOpened) {
    // Not for instconf.exe: Wine has no pipes on disk.
    write("config.xml", appConfig(allFiveItems));
    write("defs.nsh", "!define VERSION \"PRODUCT_VERSION_VALUE\"\n");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {"the plain check", {"config.xml", "setup.nsi"}, "setup.nsi: cannot be rewritten: it is a pipe"},
        {"--run", {"--run", "-nsconfig", "config.xml", "setup.nsi"}, "setup.nsi: cannot be rewritten: it is a pipe"},
        {"--diff", {"--diff", "-nsconfig", "config.xml", "setup.nsi"}, "setup.nsi: cannot be rewritten: it is a pipe"},
        {"a missing document, whose arguments may be swapped", {"-nsconfig", "missing.xml", "setup.nsi"},
         "missing.xml: cannot be read"},
        {"--run into an output", {"--run", "-getconfigure", "config.xml", "ns_app_version", "setup.nsi"},
         "setup.nsi: "},
        {"--diff of an output", {"--diff", "-getconfigure", "config.xml", "ns_app_version", "setup.nsi"},
         "setup.nsi: instconf is not shown"},
        {"the script's includer", {"config.xml", "defs.nsh", "--in", "setup.nsi"},
         "setup.nsi: cannot be read: it is no regular file"},
    };
    const std::string content = "Name \"PRODUCT_VERSION_VALUE\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file("setup.nsi"));
        ASSERT_EQ(mkfifo(file("setup.nsi").c_str(), 0600), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = ::open(file("setup.nsi").c_str(), O_WRONLY);
            _exit(fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) ? 0 : 1);
        }
        if (!systemCallOf(writer)) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            GTEST_SKIP() << "this kernel does not show a process's system call in /proc";
        }
        for (int i = 0; i < 10000 && !waitsInOpen(writer); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitsInOpen(writer)) << "the writer never came to open the pipe";
        const ProcessResult result = check(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(causes(result.output).find(c.said), std::string::npos) << result.output;
        EXPECT_TRUE(waitsInOpen(writer)) << "the check opened the pipe";
        std::ifstream reader(file("setup.nsi"), std::ios::binary);
        const std::string received((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_EQ(received, content);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// A makensis that takes long (a large script) gets one line on standard error that says
// what the check waits for; a short one gets none. The makensis here is a stub on the PATH
// that blocks until the test has seen the line and releases it.
TEST_P(CheckNative, SaysWhatItWaitsForWhileMakensisRuns) {
    write("config.xml", appConfig(allFiveItems));
    write("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n");
    fs::create_directory(file("stub"));
    ASSERT_EQ(mkfifo(file("release").c_str(), 0600), 0);
    // Only its reading of the script blocks (not the question for its defaults); later runs,
    // once released, end at once.
    write("stub/makensis", "#!/bin/sh\ncat >/dev/null\ncase \"$*\" in *-SAFEPPO*) ;; *) exit 1 ;; esac\n"
                           "[ -e \"" + file("released").string() + "\" ] && exit 1\n"
                           ": >\"" + file("started").string() + "\"\nread line <\"" + file("release").string() +
                           "\"\nexit 1\n");
    fs::permissions(file("stub/makensis"), fs::perms::owner_all);
    const std::string path = "PATH=" + file("stub").string() + ":" + std::getenv("PATH");
    ProcessOptions options;
    options.workingDirectory = dir().string();
    options.wrapper = {"env", path, "sh", "-c", "exec \"$@\" 2>err.txt", "sh"};
    std::vector<std::string> command = GetParam().checker;
    command.insert(command.end(), {"config.xml", "setup.nsi"});
    ProcessResult result;
    std::thread checker([&] { result = runProcess(command, options); });
    const std::string line = "instconf-check: waiting for makensis to read the script (1 KB)...\n";
    // Waits for the line itself, however long the machine takes to come to it.
    bool said = false;
    for (int i = 0; i < 24000 && !said; ++i) {  // the run of instconf-check ends after 120 s
        said = read("err.txt").value_or("").find(line) != std::string::npos;
        if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(said) << read("err.txt").value_or("(no err.txt)");
    write("released", "");
    { std::ofstream(file("release")) << "go\n"; }
    checker.join();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(read("err.txt"), line) << "once, and nothing else";

    // A makensis that ends at once: nothing is said.
    const ProcessResult quick = runProcess(command, options);
    EXPECT_EQ(quick.exitCode, 0) << quick.output;
    EXPECT_EQ(read("err.txt"), "");
}

// Both builds say the same of the same inputs, but for how the values were followed
// (makensis is on the PATH of the Linux build only) and for the XML parser's own words for
// a fault at the very end of a document, where its UTF-8 and its UTF-16 builds differ (the
// place of the fault is the same).
class CheckBothBuilds : public TempDirTest, public ::testing::WithParamInterface<Binary> {};

TEST_P(CheckBothBuilds, SayTheSame) {
    const std::vector<Binary> binaries = {nativeBinary().front(), GetParam()};
    const std::string oddEnd = "<?xml version=\"1.0\"?>\n<installer><a b=\"x\"";
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> arguments;
    } cases[] = {
        {"an odd-length UTF-16LE document", {{"config.xml", utf16(oddEnd, false, false) + "!"}}, {"config.xml"}},
        {"an odd-length UTF-16BE document", {{"config.xml", utf16(oddEnd, true, false) + "!"}}, {"config.xml"}},
        {"a mark, a bracket and an odd byte", {{"config.xml", utf16("<") + "x"}}, {"config.xml"}},
        {"a fault after characters beyond the BMP",
         {{"config.xml", "<installer>\n  <a b=\"\xF0\x9F\x92\xA1\xC3\xA9\" <"}}, {"config.xml"}},
        {"the bundled example",
         {{"installer.xml", exampleConfig()}, {"setup.nsi", exampleScript()}}, {"-nsconfig", "installer.xml", "setup.nsi"}},
        {"a define chain through an included file",
         {{"config.xml", withValue("ns_app_publisher", "Tom $$5")},
          {"setup.nsi", nsis("!define PUBLISHER \"PRODUCT_PUBLISHER_VALUE\"\n!include \"company.nsh\"\n")},
          {"company.nsh", "!define COMPANY \"${PUBLISHER} Ltd\"\nVIAddVersionKey \"CompanyName\" \"${COMPANY}\"\n"}},
         fill},
        {"a version that makensis does not take",
         {{"config.xml", withValue("ns_app_version", "3.2.1-beta")}, {"setup.nsi", versionScript}}, fill},
        {"ANSI documents", {{"config.xml", ansiDocument("windows-1252")}, {"latin1.xml", ansiDocument("ISO-8859-1")}},
         {"latin1.xml", "--get", "ns_app_legal"}},
        {"near misses", {{"config.xml", appConfig(allFiveItems)},
                         {"setup.nsi", "Name \"vPRODUCT_VERSON_VALUE PRODUCT-LEGAL-VALUE\"\n; product_version_value\n"}},
         fill},
        {"swapped arguments", {{"config.xml", appConfig(allFiveItems)}},
         {"-getconfigure", "config.xml", "version.txt", "ns_app_version"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> outputs;
        for (const Binary& binary : binaries) {
            fs::remove_all(dir());
            fs::create_directory(dir());
            for (const auto& [name, content] : c.files) write(name, content);
            std::vector<std::string> command = binary.checker;
            command.insert(command.end(), c.arguments.begin(), c.arguments.end());
            ProcessOptions options;
            options.workingDirectory = dir().string();
            const std::string output = runProcess(command, options).output;
            std::string kept;
            for (std::size_t start = 0; start < output.size();) {
                const std::size_t end = std::min(output.find('\n', start), output.size());
                std::string line = output.substr(start, end - start);
                start = end + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.find(": followed each value") != std::string::npos) continue;
                // Only instconf.exe writes in place under Wine, and so counts one note more.
                if (line.find(": under Wine a rename gives the run's lock up first") != std::string::npos) continue;
                if (line.rfind("instconf-check: ", 0) == 0 && line.find(" note") != std::string::npos) continue;
                const std::size_t reason = line.find(": not well-formed XML: ");
                kept += line.substr(0, reason == std::string::npos ? line.size() : reason) + "\n";
            }
            outputs.push_back(kept);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(, CheckOutput, ::testing::ValuesIn(binariesUnderTest()), binaryName);
// A build given no Windows build has nothing to compare.
INSTANTIATE_TEST_SUITE_P(, CheckBothBuilds, ::testing::ValuesIn(windowsBinaries()), binaryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CheckBothBuilds);
INSTANTIATE_TEST_SUITE_P(, CheckOutputNative, ::testing::ValuesIn(nativeBinary()), binaryName);

INSTANTIATE_TEST_SUITE_P(, Check, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, CheckNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
