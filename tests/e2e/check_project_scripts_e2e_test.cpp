#include <filesystem>
#include <map>

#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using CheckInstallers = EndToEnd;

// Installer scripts in the shapes that projects write them: modern UI pages, LogicLib, a
// version split with !searchparse, a header of defines, the build's own -D options. Each is
// filled, built by makensis and its version resource read back; the check's verdict must
// be 0 exactly when the resource holds what the document says.
struct Installer {
    const char* what;
    std::map<std::string, std::string> files;  // besides config.xml
    std::vector<std::string> checked;          // the checker's arguments after config.xml
    std::string filled;                        // the file that instconf fills
    std::vector<std::string> makensisOptions;  // the build's -D options
    std::map<std::string, std::string> meant;  // the version resource's strings
    std::string productVersion;                // its fixed product version
    int status;                                // the verdict the script is there to show
};

const std::string document = appConfig(
    R"(<item name="ns_app_displayname" value="Northwind Player"/><item name="ns_app_internalname" value="NwPlayer"/>)"
    R"(<item name="ns_app_version" value="3.2.1.0"/><item name="ns_app_publisher" value="Northwind Media"/>)"
    R"(<item name="ns_app_legal" value="Copyright Northwind Media"/>)");

// The pages and sections that every script here ends with.
const std::string body = "!insertmacro MUI_PAGE_DIRECTORY\n!insertmacro MUI_PAGE_INSTFILES\n"
                         "!insertmacro MUI_LANGUAGE \"English\"\nSection \"Main\"\n  SetOutPath \"$INSTDIR\"\n"
                         "  ${If} ${FileExists} \"$INSTDIR\\old.ini\"\n    Delete \"$INSTDIR\\old.ini\"\n  ${EndIf}\n"
                         "SectionEnd\n";

// A media player's: its own version parts, split from the version, and a define of its own
// that looks like a placeholder's start.
const std::string player =
    "Unicode true\nSetCompress off\n!include \"MUI2.nsh\"\n!include \"LogicLib.nsh\"\n"
    "!define PRODUCT_NAME \"PRODUCT_DISPLAY_NAME_VALUE\"\n!define PRODUCT_VERSION \"PRODUCT_VERSION_VALUE\"\n"
    "!searchparse \"${PRODUCT_VERSION}\" \"\" PRODUCT_VERSION_MAJOR \".\" PRODUCT_VERSION_MINOR \".\"\n"
    "!define PRODUCT_PUBLISHER_URL \"https://northwind.example\"\n"
    "Name \"${PRODUCT_NAME} ${PRODUCT_VERSION_MAJOR}.${PRODUCT_VERSION_MINOR}\"\nOutFile \"out.exe\"\n"
    "InstallDir \"$PROGRAMFILES64\\${PRODUCT_NAME}\"\n"
    "VIProductVersion \"PRODUCT_VERSION_VALUE\"\nVIAddVersionKey \"ProductName\" \"${PRODUCT_NAME}\"\n"
    "VIAddVersionKey \"CompanyName\" \"PRODUCT_PUBLISHER_VALUE\"\nVIAddVersionKey \"LegalCopyright\" \"PRODUCT_LEGAL_VALUE\"\n"
    "VIAddVersionKey \"FileVersion\" \"${PRODUCT_VERSION}\"\nVIAddVersionKey \"Comments\" \"${PRODUCT_PUBLISHER_URL}\"\n" +
    body;

// An editor's: the placeholders in a header of defines, which the main script uses unquoted.
const std::string editorDefines = "!define APP_NAME \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                                  "!define APP_VERSION \"PRODUCT_VERSION_VALUE\"\n"
                                  "!define APP_COMPANY \"PRODUCT_PUBLISHER_VALUE\"\n";
std::string editor(const std::string& companyUse) {
    return "Unicode true\nSetCompress off\n!include \"MUI2.nsh\"\n!include \"LogicLib.nsh\"\n"
           "!include \"globalDef.nsh\"\n!define COMPANY " + companyUse + "\nName \"${APP_NAME}\"\nOutFile \"out.exe\"\n"
           "VIProductVersion \"${APP_VERSION}\"\nVIAddVersionKey \"ProductName\" \"${APP_NAME}\"\n"
           "VIAddVersionKey \"CompanyName\" \"${COMPANY}\"\nVIAddVersionKey \"FileVersion\" \"${APP_VERSION}\"\n" + body;
}

// A game's, built ANSI as makensis builds by default, with its output folder a -D of the build.
const std::string game = "SetCompress off\n!include \"MUI2.nsh\"\n!include \"LogicLib.nsh\"\n"
                         "!ifndef OUTDIR\n  !error \"makensis -DOUTDIR=FOLDER\"\n!endif\n"
                         "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\nOutFile \"${OUTDIR}/out.exe\"\n"
                         "VIProductVersion \"PRODUCT_VERSION_VALUE\"\nVIAddVersionKey \"ProductName\" \"PRODUCT_DISPLAY_NAME_VALUE\"\n"
                         "VIAddVersionKey \"CompanyName\" \"PRODUCT_PUBLISHER_VALUE\"\n"
                         "VIAddVersionKey \"FileVersion\" \"PRODUCT_VERSION_VALUE\"\n" + body;

std::string withSetting(const std::string& setting, const std::string& value) {
    std::string text = document;
    const std::size_t at = text.find("name=\"" + setting + "\" value=\"") + setting.size() + 15;
    return text.replace(at, text.find('"', at) - at, value);
}

const Installer installers[] = {
    {"a media player", {{"config.xml", document}, {"setup.nsi", player}}, {"setup.nsi"}, "setup.nsi", {},
     {{"ProductName", "Northwind Player"}, {"CompanyName", "Northwind Media"}, {"FileVersion", "3.2.1.0"}},
     "3.2.1.0", 0},
    {"a media player built by CI, its build number past 65535",
     {{"config.xml", withSetting("ns_app_version", "3.2.1.70001")}, {"setup.nsi", player}}, {"setup.nsi"},
     "setup.nsi", {}, {{"FileVersion", "3.2.1.70001"}}, "3.2.1.70001", 1},
    {"an editor whose header is judged within its script",
     {{"config.xml", document}, {"globalDef.nsh", editorDefines}, {"setup.nsi", editor("${APP_COMPANY}")}},
     {"globalDef.nsh", "--in", "setup.nsi"}, "globalDef.nsh", {}, {{"CompanyName", "Northwind Media"}}, "3.2.1.0", 1},
    {"an editor whose header is used quoted",
     {{"config.xml", document}, {"globalDef.nsh", editorDefines}, {"setup.nsi", editor("\"${APP_COMPANY}\"")}},
     {"globalDef.nsh", "--in", "setup.nsi"}, "globalDef.nsh", {},
     {{"ProductName", "Northwind Player"}, {"CompanyName", "Northwind Media"}}, "3.2.1.0", 0},
    {"a game built ANSI, a publisher in ASCII", {{"config.xml", document}, {"setup.nsi", game}},
     {"-DOUTDIR=.", "setup.nsi"}, "setup.nsi", {"-DOUTDIR=."}, {{"CompanyName", "Northwind Media"}}, "3.2.1.0", 0},
    // The version resource holds UTF-16 also in an ANSI installer.
    {"a game built ANSI, a publisher beyond ASCII",
     {{"config.xml", withSetting("ns_app_publisher", "\xC5\xA0" "ev\xC4\x8D\xC3\xADk Games")}, {"setup.nsi", game}},
     {"-DOUTDIR=.", "setup.nsi"}, "setup.nsi", {"-DOUTDIR=."},
     {{"CompanyName", "\xC5\xA0" "ev\xC4\x8D\xC3\xADk Games"}}, "3.2.1.0", 0},
};

// The version resource of an installer, as wrestool takes it out.
std::string versionResource(const fs::path& installer) {
    return runProcess({"wrestool", "-x", "--raw", "-t16", installer.string()}).output;
}

// The key and its value, each ended by a zero unit, as a version resource's string table holds them.
bool holdsString(const std::string& resource, const std::string& key, const std::string& value) {
    const std::size_t at = resource.find(utf16(decodeText(key), false) + std::string(2, '\0'));
    if (at == std::string::npos) return false;
    const std::size_t valueAt = resource.find(utf16(decodeText(value), false) + std::string(2, '\0'), at);
    return valueAt != std::string::npos && valueAt - at < key.size() * 2 + 8;  // after the key and its padding
}

TEST_P(CheckInstallers, TheVerdictIsWhatTheVersionResourceHolds) {
    if (runProcess({"wrestool", "--version"}).exitCode != 0) GTEST_SKIP() << "wrestool (icoutils) is not installed";
    for (const Installer& installer : installers) {
        fs::remove_all(dir());
        fs::create_directory(dir());
        for (const auto& [name, content] : installer.files) write(name, content);
        std::vector<std::string> arguments = {"config.xml"};
        arguments.insert(arguments.end(), installer.checked.begin(), installer.checked.end());
        const ProcessResult checked = check(arguments);
        EXPECT_EQ(checked.exitCode, installer.status) << installer.what << ":\n" << checked.output;

        run({"-nsconfig", "config.xml", installer.filled});
        std::vector<std::string> makensis = {"makensis", "-V1"};
        makensis.insert(makensis.end(), installer.makensisOptions.begin(), installer.makensisOptions.end());
        makensis.push_back(file("setup.nsi").string());
        ProcessOptions inFolder;
        inFolder.workingDirectory = dir().string();
        const ProcessResult built = runProcess(makensis, inFolder);
        bool asMeant = built.exitCode == 0 && fs::exists(file("out.exe"));
        const std::string resource = asMeant ? versionResource(file("out.exe")) : "";
        for (const auto& [key, value] : installer.meant) asMeant = asMeant && holdsString(resource, key, value);
        asMeant = asMeant && fixedProductVersion(resource) == installer.productVersion;
        EXPECT_EQ(checked.exitCode == 0, asMeant) << installer.what << ":\n" << checked.output << built.output;
    }
}

INSTANTIATE_TEST_SUITE_P(, CheckInstallers, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
