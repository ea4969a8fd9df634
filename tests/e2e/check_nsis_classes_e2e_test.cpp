// The kinds of value that once got the wrong verdict, one row each, each held against what
// makensis then does with the filled script: whether it builds, what the installer holds
// and, for the strings that the installer cuts short, what it writes when it runs.
#include <filesystem>

#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using CheckNsisClasses = EndToEnd;

// A script of the head, the lines and an empty section; strings uncompressed, so that the
// test finds them in the installer.
std::string script(const std::string& lines) {
    return "Target amd64-unicode\nSetCompress off\nOutFile \"out.exe\"\n" + lines + "Section\nSectionEnd\n";
}

bool holdsUtf16(const std::string& bytes, const std::string& utf8) {
    return bytes.find(utf16(decodeText(utf8), false)) != std::string::npos;
}

struct ClassCase {
    const char* what;
    std::string publisher;  // the value, as XML text
    std::string script;
    int status;
    std::string line;           // of the report
    bool builds = true;         // makensis builds the filled script
    std::string shows = {};     // text that the installer holds, UTF-16
    std::string lacks = {};     // text that it does not hold
    std::string installer = "out.exe";
    bool needsMakensis = false;  // only makensis's own preprocessor, run by the checker, sees it
};

const std::string longValue(1100, 'A');

const ClassCase classCases[] = {
    {"a run-time string of 1,024 characters or more", longValue,
     "Target amd64-unicode\nOutFile \"out.exe\"\nRequestExecutionLevel user\nSilentInstall silent\nSection\n"
     "FileOpen $0 \"$EXEDIR\\written.txt\" w\nFileWrite $0 \"PRODUCT_PUBLISHER_VALUE\"\nFileClose $0\nSectionEnd\n",
     1, "the string that it makes there is 1100 characters long, and the installer keeps 1023"},
    {"an OutFile name too long for a file name", std::string(300, 'A'),
     "OutFile \"PRODUCT_PUBLISHER_VALUE.exe\"\nSection\nSectionEnd\n", 1,
     "OutFile names the installer's file 304 characters long, and a file name holds at most 255", false},
    {"a tab in an OutFile name", "a&#9;b", "OutFile \"PRODUCT_PUBLISHER_VALUE.exe\"\nSection\nSectionEnd\n", 1,
     "nor a tab or another control character", true, "", "", "a\tb.exe"},
    {"a quote in an OutFile name", "a&quot;b", "OutFile 'PRODUCT_PUBLISHER_VALUE.exe'\nSection\nSectionEnd\n", 1,
     "a Windows file name holds none of", true, "", "", "a\"b.exe"},
    {"a line break in a value inside a comment", "x&#10;Name Evil",
     script("Name \"Good\"\n; by PRODUCT_PUBLISHER_VALUE\n"), 1,
     "(in a comment): a line break in the value ends the comment, and makensis reads the rest of the value as script",
     true, "Evil", "Good"},
    {"a quote through a define of a define", "a&quot;b",
     script("!define A 'PRODUCT_PUBLISHER_VALUE'\n!define B \"${A}\"\nName '${B}'\n"), 1,
     "with the values in place, makensis -SAFEPPO stops: Usage: !define", false, "", "", "out.exe", true},
    {"# through a define", "#x", script("!define A PRODUCT_PUBLISHER_VALUE\nName \"${A}\"\n"), 1,
     "the value starts with #, which starts a comment there", true, "", "#x"},
    {"$\\t outside quotes", "a$\\tb", script("Name PRODUCT_PUBLISHER_VALUE\n"), 1,
     "the value's $\\t is a tab as makensis reads the line, which splits it", true, "", "a\tb"},
    {"a backslash at a comment's end in a branch not taken", "x\\",
     script("!ifdef NOT_DEFINED\n; by PRODUCT_PUBLISHER_VALUE\n!endif\n"), 1,
     "with the values in place, makensis -SAFEPPO stops: !if[macro][n]def: open at EOF", false, "", "", "out.exe", true},
    {"a control character that lands as it is", "a&#x7;b", script("Name \"PRODUCT_PUBLISHER_VALUE\"\n"), 0,
     "ns_app_publisher holds control characters (U+0007), which land as written", true, "a\x07" "b"},
    {"a $ that starts no variable", "Tom $Money", script("Name \"PRODUCT_PUBLISHER_VALUE\"\n"), 0,
     "makensis keeps \"$Money\" as it is, as it starts no variable", true, "Tom $Money"},
    {"blanks at the ends of an unquoted !define's value never used", "Tom ",
     script("!define PUBLISHER PRODUCT_PUBLISHER_VALUE\nName \"Northwind\"\n"), 0,
     "instconf would do the whole job", true, "Northwind"},
    {"$\\ in the middle of a value", "a$\\", script("Name \"PRODUCT_PUBLISHER_VALUE x\"\n"), 0,
     "instconf would do the whole job", true, "a$\\ x"},
    {"a continuation that joins a comment line", "C:\\dir\\",
     script("Name \"Northwind\" ; in PRODUCT_PUBLISHER_VALUE\n; a comment\n"), 0, "instconf would do the whole job", true,
     "Northwind"},
    // Found by a random campaign against makensis.
    {"$\\ before a byte that it does not escape, then a variable", "a$\\$5",
     script("Name \"[PRODUCT_PUBLISHER_VALUE]\"\n"), 1, "a $ in the value starts an NSIS variable", true, "", "[a$\\$5]"},
    {"a backquote that $\\` makes in an OutFile name", "a$\\`b", "OutFile \"PRODUCT_PUBLISHER_VALUE.exe\"\nSection\nSectionEnd\n",
     0, "instconf would do the whole job", true, "", "", "a`b.exe"},
    {"a backslash and blanks at a comment's end", "C:\\dir\\ ", script("; in PRODUCT_PUBLISHER_VALUE\nName \"Northwind\"\n"),
     1, "the value ends in \\ at the end of a comment, which joins the next line", true, "", "Northwind"},
    {"a $ that starts no variable in both kinds of place", "Tom $Money",
     script("!define P \"PRODUCT_PUBLISHER_VALUE\"\nVIProductVersion 1.0.0.0\nVIAddVersionKey \"CompanyName\" \"${P}\"\n"
            "Name \"[${P}]\"\n"),
     0, "instconf would do the whole job", true, "[Tom $Money]"},
    {"a comment that a value starts in an unquoted !define never used", "#   'x$$",
     script("!define PUBLISHER PRODUCT_PUBLISHER_VALUE\nName \"Northwind\"\n"), 0, "instconf would do the whole job", true,
     "Northwind", "", "out.exe", true},
};

TEST_P(CheckNsisClasses, EachVerdictIsWhatMakensisDoes) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    const bool windows = GetParam().name == "windows";
    for (const ClassCase& c : classCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        write("config.xml", appConfig("<item name=\"ns_app_publisher\" value=\"" + c.publisher + "\"/>"));
        write("setup.nsi", c.script);
        const ProcessResult result = check({"--verbose", "-nsconfig", "config.xml", "setup.nsi"});
        // Without makensis (the Windows build under Wine) the checker reads the script on its own.
        if (!(windows && c.needsMakensis)) {
            EXPECT_EQ(result.exitCode, c.status) << result.output;
            EXPECT_NE(causes(result.output).find(c.line), std::string::npos) << result.output;
        }
        run({"-nsconfig", "config.xml", "setup.nsi"});
        const ProcessResult makensis = runProcess({"makensis", "-V2", file("setup.nsi").string()});
        EXPECT_EQ(makensis.exitCode == 0, c.builds) << makensis.output;
        if (!c.builds) continue;
        const std::optional<std::string> installer = read(c.installer);
        ASSERT_TRUE(installer) << c.installer;
        if (!c.shows.empty()) EXPECT_TRUE(holdsUtf16(*installer, c.shows)) << c.shows;
        if (!c.lacks.empty()) EXPECT_FALSE(holdsUtf16(*installer, c.lacks)) << c.lacks;
    }
}

// The string cut short, as the installer writes it when it runs: under Wine, so beside the
// Windows build only.
using CheckNsisInstaller = EndToEnd;

TEST_P(CheckNsisInstaller, KeepsWhatTheLimitHolds) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    const ClassCase& c = classCases[0];
    write("config.xml", appConfig("<item name=\"ns_app_publisher\" value=\"" + c.publisher + "\"/>"));
    write("setup.nsi", c.script);
    run({"-nsconfig", "config.xml", "setup.nsi"});
    ASSERT_EQ(runProcess({"makensis", "-V1", file("setup.nsi").string()}).exitCode, 0);
    ProcessOptions options;
    options.workingDirectory = dir().string();
    const ProcessResult installer = runProcess({GetParam().command[0], "out.exe", "/S"}, options);
    EXPECT_EQ(installer.exitCode, 0) << installer.output;
    // FileWrite writes the characters of a Unicode installer's string as bytes: 1,023 of them.
    EXPECT_EQ(read("written.txt"), std::string(1023, 'A'));
}

INSTANTIATE_TEST_SUITE_P(, CheckNsisClasses, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, CheckNsisInstaller, ::testing::ValuesIn(windowsBinaries()), binaryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CheckNsisInstaller);

}  // namespace
}  // namespace instconf::test
