// instconf-check always answers: on scripts that once made it hang, block or give up, each
// reading (plain, --diff, --run; with makensis on the PATH and without it) ends with a
// verdict, and the verdict is what makensis then makes of the script that instconf filled.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;

// A version resource is written only with a key in it.
const std::string tail = "VIAddVersionKey \"ProductName\" \"Northwind\"\nOutFile \"out.exe\"\nSetCompress off\nSection\nSectionEnd\n";
const std::string bom = "\xEF\xBB\xBF";

// ASCII in UTF-16LE with its byte-order mark.
std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

struct TotalityCase {
    const char* what;
    std::map<std::string, std::string> files;  // besides config.xml; "@DIR@" is the test's folder
    std::string version;                       // the document's ns_app_version
    std::string filled;                        // the file that instconf fills
    std::vector<std::string> options;          // the checker's options after the script
    bool withFifo;                             // defs.nsh is a named pipe
    int status;                                // what makensis then shows: 0 built as meant, else 1
};

const TotalityCase cases[] = {
    {"a define that names itself",
     {{"setup.nsi", "!define A \"x${A}\"\nName \"${A} PRODUCT_VERSION_VALUE\"\nVIProductVersion PRODUCT_VERSION_VALUE\n" + tail}},
     "3.2.1.0", "setup.nsi", {}, false, 0},
    {"two defines that name each other, through a define that opens one",
     {{"setup.nsi", "!define D \"${\"\n!define A \"x${D}B}\"\n!define B \"y${D}A}\"\nName \"${A}\"\n"
                    "VIProductVersion \"PRODUCT_VERSION_VALUE\"\n" + tail}},
     "3.2.1.0", "setup.nsi", {}, false, 0},
    {"an include that is a named pipe",
     {{"setup.nsi", "!include \"defs.nsh\"\nVIProductVersion \"PRODUCT_VERSION_VALUE\"\n" + tail}}, "3.2.1.0",
     "setup.nsi", {}, true, 1},
    {"an absolute include",
     {{"setup.nsi", "!include \"@DIR@/defs.nsh\"\nName \"${N}\"\nVIProductVersion ${V}\n" + tail},
      {"defs.nsh", "!define N \"Northwind\"\n!define V PRODUCT_VERSION_VALUE\n"}},
     "3.2.1-beta", "setup.nsi", {}, false, 1},
    {"a header with a byte-order mark, judged in its includer, used unquoted",
     {{"setup.nsi", "Unicode true\n!include \"defs.nsh\"\nCaption ${N}\nVIProductVersion \"${V}\"\n" + tail},
      {"defs.nsh", bom + "!define N \"PRODUCT_PUBLISHER_VALUE\"\n!define V \"PRODUCT_VERSION_VALUE\"\n"}},
     "3.2.1.0", "defs.nsh", {"--in", "setup.nsi"}, false, 1},
    {"a header with a byte-order mark that builds",
     {{"setup.nsi", "Unicode true\n!include \"defs.nsh\"\nCaption \"${N}\"\nVIProductVersion \"${V}\"\n" + tail},
      {"defs.nsh", bom + "!define N \"PRODUCT_PUBLISHER_VALUE\"\n!define V \"PRODUCT_VERSION_VALUE\"\n"}},
     "3.2.1.0", "defs.nsh", {"--in", "setup.nsi"}, false, 0},
    {"a UTF-16LE includer",
     {{"setup.nsi", utf16le("Unicode true\n!include \"defs.nsh\"\nCaption ${N}\nVIProductVersion \"${V}\"\n" + tail)},
      {"defs.nsh", "!define N \"PRODUCT_PUBLISHER_VALUE\"\n!define V \"PRODUCT_VERSION_VALUE\"\n"}},
     "3.2.1.0", "defs.nsh", {"--in", "setup.nsi"}, false, 1},
    {"a macro called through a define",
     {{"setup.nsi", "!define VC \"!insertmacro VC\"\n!macro VC v\nVIProductVersion \"${v}\"\n!macroend\n"
                    "${VC} \"PRODUCT_VERSION_VALUE\"\n" + tail}},
     "2.0.4464.1.7", "setup.nsi", {}, false, 1},
    {"a comment that opens inside a comment ends at the first */",
     {{"setup.nsi", "/* old notes\n/*c*/ VIProductVersion \"PRODUCT_VERSION_VALUE\"\n" + tail}}, "3.2.1-beta",
     "setup.nsi", {}, false, 1},
};

// A define that doubles itself forty times: makensis would need terabytes; the checker ends.
std::string doubling() {
    std::string script = "!define A0 \"PRODUCT_VERSION_VALUE\"\n";
    for (int i = 1; i <= 40; ++i) {
        script += "!define A" + std::to_string(i) + " \"${A" + std::to_string(i - 1) + "}${A" + std::to_string(i - 1) + "}\"\n";
    }
    return script + "Name \"${A40}\"\n" + tail;
}

std::string document(const std::string& version) {
    return appConfig("<item name=\"ns_app_displayname\" value=\"Northwind\"/><item name=\"ns_app_version\" value=\"" +
                     version + "\"/><item name=\"ns_app_publisher\" value=\"Northwind Media\"/>");
}

std::string withFolder(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at + folder.size())) {
        text.replace(at, 5, folder);
    }
    return text;
}

class CheckTotality : public EndToEnd {
protected:
    // With makensis on the PATH, and for the native build also without it.
    std::vector<ProcessOptions> variants() const {
        std::vector<ProcessOptions> variants = {ProcessOptions{}};
        if (GetParam().name == "native") variants.push_back(ProcessOptions{{"/usr/bin/env", "PATH=/nonexistent"}});
        return variants;
    }
    void expectVerdicts(const std::vector<std::string>& arguments, int status, const char* what) const;
};

// The readings of one script: each ends by itself with a verdict, and they agree.
void CheckTotality::expectVerdicts(const std::vector<std::string>& arguments, int status, const char* what) const {
    for (const ProcessOptions& variant : variants()) {
        for (const char* mode : {"", "--diff"}) {
            std::vector<std::string> line = arguments;
            if (*mode != '\0') line.insert(line.begin(), mode);
            line.insert(line.begin(), "--verbose");  // the verdict among the details
            ProcessOptions options = variant;
            options.timeoutSeconds = 30;  // a hang, not a slow machine
            const ProcessResult result = check(line, options);
            EXPECT_EQ(result.signal, 0) << what << " " << mode << ": it did not end by itself\n" << result.output;
            EXPECT_EQ(result.exitCode, status) << what << " " << mode << ":\n" << result.output;
            EXPECT_NE(result.output.find("instconf would "), std::string::npos) << what << ": no verdict";
            EXPECT_EQ(result.output.find(": error: ") != std::string::npos, status != 0) << what << ":\n" << result.output;
        }
    }
}

TEST_P(CheckTotality, EveryReadingEndsWithTheVerdictMakensisConfirms) {
    for (const TotalityCase& c : cases) {
        // A named pipe is a Unix file: Wine shows a Windows program no file of that name.
        if (c.withFifo && GetParam().name != "native") continue;
        fs::remove_all(dir());
        fs::create_directory(dir());
        write("config.xml", document(c.version));
        for (const auto& [name, content] : c.files) write(name, withFolder(content, dir().string()));
        if (c.withFifo) ASSERT_EQ(mkfifo(file("defs.nsh").c_str(), 0600), 0);
        std::vector<std::string> arguments = {"-nsconfig", "config.xml", c.filled};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        expectVerdicts(arguments, c.status, c.what);

        std::vector<std::string> run = arguments;
        run.insert(run.begin(), "--run");
        const ProcessResult filled = check(run);
        EXPECT_EQ(filled.exitCode, c.status) << c.what << " --run:\n" << filled.output;
        // makensis on what instconf made: built, with the version the document holds.
        ProcessOptions makensisOptions;
        makensisOptions.workingDirectory = dir().string();
        makensisOptions.timeoutSeconds = 5;  // on a pipe without a writer it would wait for ever
        const ProcessResult makensis = runProcess({"makensis", "-V1", "setup.nsi"}, makensisOptions);
        const std::optional<std::string> installer = read("out.exe");
        const bool built = makensis.exitCode == 0 && installer && fixedProductVersion(*installer) == c.version;
        EXPECT_EQ(built, c.status == 0) << c.what << ": makensis made otherwise\n" << makensis.output;
    }
}

TEST_P(CheckTotality, AnExpansionWithoutEndStopsAtItsBound) {
    write("config.xml", document("3.2.1.0"));
    write("setup.nsi", doubling());
    expectVerdicts({"-nsconfig", "config.xml", "setup.nsi"}, 1, "doubling");
    const ProcessResult result = check({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_NE(result.output.find("its reading stops early: the script's defines, macros and includes make more than"),
              std::string::npos)
        << result.output;
}

INSTANTIATE_TEST_SUITE_P(, CheckTotality, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
