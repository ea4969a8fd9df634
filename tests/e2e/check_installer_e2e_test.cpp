// instconf-check CONFIG --installer SETUP.EXE on installers that makensis builds from the
// bundled example: held against the document, and against what wrestool reads.
#include <filesystem>

#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using CheckInstaller = EndToEnd;

bool holds(const std::string& output, const std::string& line) { return causes(output).find(line) != std::string::npos; }

// UTF-8 text as the version resource stores it: UTF-16LE.
std::string utf16le(const std::string& text) { return utf16(decodeText(text), false); }

// The bundled document with the item of setting given another value (XML text), or
// without the item for none.
std::string exampleWith(const std::string& setting, const std::optional<std::string>& value) {
    std::string config = exampleConfig();
    const std::size_t item = config.find("<item name=\"" + setting + "\"");
    const std::size_t end = config.find("/>", item) + 2;
    config.replace(item, end - item, value ? "<item name=\"" + setting + "\" value=\"" + *value + "\"/>" : "");
    return config;
}

struct InstallerCase {
    const char* what;
    std::string config;
    const char* installer;  // the name that OutFile gives it
    int plainStatus;        // of the plain check of the fill, which --installer agrees with
    int status;
    std::string line;      // of the report
    std::string resource;  // text that wrestool finds in the version resource, in UTF-8
};

const InstallerCase installerCases[] = {
    {"the bundled example", exampleConfig(), "NorthwindNotes-3.2.1.0-setup.exe", 0, 0,
     "[040904b0]: CompanyName \"Northwind Software GmbH\" is ns_app_publisher\n", "Northwind Software GmbH"},
    // The README's publisher, as makensis makes it: $\" a quote, $$ one $.
    {"a publisher with NSIS's escapes", exampleWith("ns_app_publisher", "Tom $\\&quot;Pro$\\&quot; $$5"),
     "NorthwindNotes-3.2.1.0-setup.exe", 0, 0, "[040904b0]: CompanyName \"Tom \"Pro\" $5\" is ns_app_publisher\n",
     "Tom \"Pro\" $5"},
    {"a publisher with escaped quotes", exampleWith("ns_app_publisher", "Tom $\\&quot;Pro$\\&quot; Ltd"),
     "NorthwindNotes-3.2.1.0-setup.exe", 0, 0, "[040904b0]: CompanyName \"Tom \"Pro\" Ltd\" is ns_app_publisher\n",
     "Tom \"Pro\" Ltd"},
    {"a version number beyond 16 bits", exampleWith("ns_app_version", "3.2.1.65536"),
     "NorthwindNotes-3.2.1.65536-setup.exe", 1, 1,
     ": the fixed ProductVersion 3.2.1.0 differs from ns_app_version \"3.2.1.65536\": a number wrapped", "3.2.1.65536"},
    {"a placeholder left", exampleWith("ns_app_legal", std::nullopt), "NorthwindNotes-3.2.1.0-setup.exe", 1, 1,
     "[040904b0]: LegalCopyright \"PRODUCT_LEGAL_VALUE\" differs from ns_app_legal \"\": a placeholder left\n",
     "PRODUCT_LEGAL_VALUE"},
};

TEST_P(CheckInstaller, HoldsTheBuiltInstallerAgainstTheDocument) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    for (const InstallerCase& c : installerCases) {
        SCOPED_TRACE(c.what);
        write("installer.xml", c.config);
        write("setup.nsi", exampleScript());
        const ProcessResult plain = check({"-nsconfig", "installer.xml", "setup.nsi"});
        EXPECT_EQ(plain.exitCode, c.plainStatus) << plain.output;
        run({"-nsconfig", "installer.xml", "setup.nsi"});
        const ProcessResult makensis = runProcess(
            {"makensis", "-V1", "-DPAYLOAD=" + (fs::path(INSTCONF_EXAMPLES_DIR) / "payload").string(), file("setup.nsi").string()});
        ASSERT_EQ(makensis.exitCode, 0) << makensis.output;
        const ProcessResult result = check({"--verbose", "installer.xml", "--installer", c.installer});
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_TRUE(holds(result.output, c.line)) << result.output;
        EXPECT_TRUE(holds(result.output, "not in the installer: InternalName (ns_app_internalname)\n")) << result.output;
        const ProcessResult resource = runProcess({"wrestool", "-x", "--raw", "-t", "16", file(c.installer).string()});
        ASSERT_EQ(resource.exitCode, 0) << "wrestool: " << resource.output;
        EXPECT_TRUE(holds(resource.output, utf16le(c.resource))) << c.resource;
        fs::remove(file(c.installer));
    }
}

// The fixed version against a setting of fewer than four numbers, which makensis does not
// take as VIProductVersion ("should be X.X.X.X"): the numbers that it names count.
TEST_P(CheckInstaller, HoldsTheFixedVersionAgainstAShorterOne) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    write("installer.xml", appConfig(R"(<item name="ns_app_version" value="1.2.3"/>)"));
    write("short.nsi", "OutFile \"out.exe\"\nVIProductVersion \"1.2.3\"\nVIAddVersionKey \"ProductVersion\" \"1.2.3\"\n"
                       "Section\nSectionEnd\n");
    const ProcessResult refused = runProcess({"makensis", "-V1", file("short.nsi").string()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(holds(refused.output, "invalid VIProductVersion format, should be X.X.X.X")) << refused.output;
    const struct {
        const char* fixed;
        int status;
        std::string line;
    } cases[] = {
        {"1.2.3.0", 0, "out.exe: the fixed ProductVersion 1.2.3.0 is ns_app_version \"1.2.3\" in the numbers that it names\n"},
        {"1.2.3.57", 0, "out.exe: the fixed ProductVersion 1.2.3.57 is ns_app_version \"1.2.3\" in the numbers"},
        {"1.0.0.0", 1, "out.exe: the fixed ProductVersion 1.0.0.0 differs from ns_app_version \"1.2.3\": another version\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixed);
        write("setup.nsi", std::string("OutFile \"out.exe\"\nVIProductVersion \"") + c.fixed +
                               "\"\nVIAddVersionKey \"ProductVersion\" \"1.2.3\"\nSection\nSectionEnd\n");
        ASSERT_EQ(runProcess({"makensis", "-V1", file("setup.nsi").string()}).exitCode, 0);
        const ProcessResult result = check({"--verbose", "installer.xml", "--installer", "out.exe"});
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_TRUE(holds(result.output, c.line)) << result.output;
    }
}

// Each language's strings are held against the document, and the fixed part against a
// version resource written by hand; a program without a version resource, or a file that
// is not a program, fails with the reason.
TEST_P(CheckInstaller, ReadsEveryLanguageAndNamesWhatIsNoInstaller) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    write("installer.xml", exampleConfig());
    const std::string head = "Unicode true\nSetCompress off\nOutFile \"out.exe\"\n"
                             "LoadLanguageFile \"${NSISDIR}\\Contrib\\Language files\\English.nlf\"\n"
                             "LoadLanguageFile \"${NSISDIR}\\Contrib\\Language files\\German.nlf\"\n";
    write("two.nsi", head + "VIProductVersion \"3.2.1.0\"\n"
                            "VIAddVersionKey /LANG=${LANG_ENGLISH} \"CompanyName\" \"Northwind Software GmbH\"\n"
                            "VIAddVersionKey /LANG=${LANG_GERMAN} \"CompanyName\" \"Northwind Software\"\n"
                            "Section\nSectionEnd\n");
    ASSERT_EQ(runProcess({"makensis", "-V1", file("two.nsi").string()}).exitCode, 0);
    const ProcessResult two = check({"--verbose", "installer.xml", "--installer", "out.exe"});
    EXPECT_EQ(two.exitCode, 1) << two.output;
    EXPECT_TRUE(holds(two.output, "out.exe [040904e4]: CompanyName \"Northwind Software GmbH\" is ns_app_publisher\n"))
        << two.output;
    EXPECT_TRUE(holds(two.output, "out.exe: [040704e4]: CompanyName \"Northwind Software\" differs from "
                                  "ns_app_publisher \"Northwind Software GmbH\": cut short\n"))
        << two.output;
    EXPECT_TRUE(holds(two.output, "out.exe: [040704e4]: not in the installer: ProductName (ns_app_displayname)\n"));

    write("plain.nsi", head + "Section\nSectionEnd\n");
    ASSERT_EQ(runProcess({"makensis", "-V1", file("plain.nsi").string()}).exitCode, 0);
    const ProcessResult plain = check({"installer.xml", "--installer", "out.exe"});
    EXPECT_EQ(plain.exitCode, 1) << plain.output;
    EXPECT_TRUE(holds(plain.output, "out.exe: has no version resource: it is not an installer that makensis built "
                                    "with VIProductVersion\n"))
        << plain.output;

    const ProcessResult document = check({"installer.xml", "--installer", "installer.xml"});
    EXPECT_EQ(document.exitCode, 1) << document.output;
    EXPECT_TRUE(holds(document.output, "installer.xml: not a Windows program\n")) << document.output;
    const ProcessResult missing = check({"installer.xml", "--installer", "missing.exe"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_TRUE(holds(missing.output, "missing.exe: cannot be read\n")) << missing.output;
    EXPECT_EQ(check({"installer.xml", "--installer"}).exitCode, 2);
}

// Only what leads to the version resource is read: an installer that carries 3 GB (its
// payload, here a hole) is read as the bare one is, as is 3 GB of zeros, which is no
// program, within 64 MiB of memory; a file over 4 GiB is no Windows program.
TEST_P(CheckInstaller, ReadsOnlyTheTablesOfALargeFile) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    write("installer.xml", exampleConfig());
    write("setup.nsi", exampleScript());
    run({"-nsconfig", "installer.xml", "setup.nsi"});
    const ProcessResult makensis = runProcess(
        {"makensis", "-V1", "-DPAYLOAD=" + (fs::path(INSTCONF_EXAMPLES_DIR) / "payload").string(), file("setup.nsi").string()});
    ASSERT_EQ(makensis.exitCode, 0) << makensis.output;
    const std::string installer = "NorthwindNotes-3.2.1.0-setup.exe";
    const ProcessResult bare = check({"installer.xml", "--installer", installer});
    EXPECT_EQ(bare.exitCode, 0) << bare.output;
    fs::copy_file(file(installer), file("large.exe"));
    fs::resize_file(file("large.exe"), 3ull << 30);
    write("zeros.bin", "");
    fs::resize_file(file("zeros.bin"), 3ull << 30);
    ProcessOptions options;
#ifndef INSTCONF_SANITIZE  // AddressSanitizer reserves more address space than that
    if (GetParam().name == "native") options.memoryLimit = 64ll << 20;  // and so does Wine
#endif
    const ProcessResult large = check({"installer.xml", "--installer", "large.exe"}, options);
    EXPECT_EQ(large.exitCode, 0) << large.output;
    std::string expected = bare.output;
    for (std::size_t at; (at = expected.find(installer)) != std::string::npos;) expected.replace(at, installer.size(), "large.exe");
    EXPECT_EQ(large.output, expected);
    const ProcessResult zeros = check({"installer.xml", "--installer", "zeros.bin"}, options);
    EXPECT_EQ(zeros.exitCode, 1) << zeros.output;
    if (GetParam().name == "native") {
        EXPECT_TRUE(holds(zeros.output, "zeros.bin: not a Windows program\n")) << zeros.output;
        fs::resize_file(file("large.exe"), 5ull << 30);
        const ProcessResult huge = check({"installer.xml", "--installer", "large.exe"}, options);
        EXPECT_EQ(huge.exitCode, 1) << huge.output;
        EXPECT_TRUE(holds(huge.output, "large.exe: is larger than 4 GiB, which no Windows program can be\n")) << huge.output;
    }
}

INSTANTIATE_TEST_SUITE_P(, CheckInstaller, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
