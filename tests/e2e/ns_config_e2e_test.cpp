/*
 * Runs -nsconfig on scripts holding PRODUCT_..._VALUE placeholders and compares the rewritten file
 * byte for byte with what the configuration should yield. Successful cases come from a table and
 * an example script; the failure tests take a snapshot of the script first and require it to be
 * unchanged afterwards. Since the tool exits with 0 on failure too, the content of the file, not
 * the exit code, shows whether a run did its work.
 */
#include <filesystem>
#include <optional>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using NsConfig = EndToEnd;

struct SubstitutionCase {
    const char* what;
    std::string items;
    std::string text;
    std::string expected;
};

// Two cases fix the order of substitution: the display name is filled before the version, so "App
// PRODUCT_VERSION_VALUE" ends as "App 2.0", while the legal text comes after the display name, so
// a display name placeholder inside it stays. Bytes such as \xE9 and \xFF are not valid UTF-8
// where they stand, so decoding and re-encoding the script could lose them. In the NUL case the
// lengths are 1 + 1 + 21 + 1 + 1 = 25 and 1 + 1 + 7 + 1 + 1 = 11; the expected literal is split
// because "\03" would be read as one octal escape.
const SubstitutionCase substitutions[] = {
    {"all five, at every occurrence", allFiveItems,
     "N=PRODUCT_DISPLAY_NAME_VALUE I=PRODUCT_INTERNAL_NAME_VALUE V=PRODUCT_VERSION_VALUE/PRODUCT_VERSION_VALUE "
     "P=PRODUCT_PUBLISHER_VALUE L=PRODUCT_LEGAL_VALUE",
     "N=Northwind Notes I=NorthwindNotes V=3.2.1.0/3.2.1.0 P=Northwind GmbH L=\xC2\xA9 2026 \xE2\x9C\x93"},
    {"missing setting leaves its placeholder",
     R"(<item name="ns_app_displayname" value="App"/><item name="ns_app_version" value="1.0"/>)",
     "PRODUCT_DISPLAY_NAME_VALUE PRODUCT_PUBLISHER_VALUE PRODUCT_VERSION_VALUE",
     "App PRODUCT_PUBLISHER_VALUE 1.0"},
    {"empty value leaves its placeholder",
     R"(<item name="ns_app_displayname" value="App"/><item name="ns_app_version" value=""/>)",
     "PRODUCT_DISPLAY_NAME_VALUE PRODUCT_VERSION_VALUE", "App PRODUCT_VERSION_VALUE"},
    {"a later placeholder inside a value is filled in turn",
     R"(<item name="ns_app_displayname" value="App PRODUCT_VERSION_VALUE"/><item name="ns_app_version" value="2.0"/>)",
     "Name \"PRODUCT_DISPLAY_NAME_VALUE\"", "Name \"App 2.0\""},
    {"an earlier placeholder inside a value stays",
     R"(<item name="ns_app_displayname" value="App"/><item name="ns_app_legal" value="see PRODUCT_DISPLAY_NAME_VALUE"/>)",
     "PRODUCT_LEGAL_VALUE", "see PRODUCT_DISPLAY_NAME_VALUE"},
    {"a value holding its own placeholder is inserted once",
     R"(<item name="ns_app_version" value="PRODUCT_VERSION_VALUE-1"/>)", "v=PRODUCT_VERSION_VALUE",
     "v=PRODUCT_VERSION_VALUE-1"},
    {"other letter case stays", allFiveItems, "product_version_value Product_Version_Value PRODUCT_VERSION_VALUe",
     "product_version_value Product_Version_Value PRODUCT_VERSION_VALUe"},
    {"settings of another component are not used",
     R"(</component><component cid="com.installer.other"><item name="ns_app_version" value="9"/>)",
     "PRODUCT_VERSION_VALUE", "PRODUCT_VERSION_VALUE"},
    {"text without placeholders is written back as it was", allFiveItems, "Name \"Something\"\n", "Name \"Something\"\n"},
    {"empty text stays empty", allFiveItems, "", ""},
    {"CR LF, byte-order mark, emoji and Latin-1 bytes survive", allFiveItems,
     "\xEF\xBB\xBFName \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n; caf\xE9 \xF0\x9F\x98\x80 \x80\xFF\xC3\r\n",
     "\xEF\xBB\xBFName \"Northwind Notes\"\r\n; caf\xE9 \xF0\x9F\x98\x80 \x80\xFF\xC3\r\n"},
    {"NUL bytes survive", allFiveItems, std::string("a\0PRODUCT_VERSION_VALUE\0b", 25), std::string("a\0" "3.2.1.0\0b", 11)},
};

TEST_P(NsConfig, FillsThePlaceholdersAndKeepsEveryOtherByte) {
    for (const SubstitutionCase& c : substitutions) {
        // Both files are written anew for each case, so no case sees the result of the one before.
        write("config.xml", appConfig(c.items));
        write("setup.nsi", c.text);
        EXPECT_EQ(run({"-nsconfig", "config.xml", "setup.nsi"}).exitCode, 0) << c.what;
        EXPECT_EQ(read("setup.nsi"), c.expected) << c.what;
        // The full listing also catches a temporary or backup file left beside the script.
        EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "setup.nsi"})) << c.what;
    }
}

TEST_P(NsConfig, FillsTheExampleScript) {
    // The script is copied into the test's directory because the command rewrites it in place; the
    // configuration is only named by its path in the examples folder.
    write("setup.nsi", exampleScript());
    run({"-nsconfig", std::string(INSTCONF_EXAMPLES_DIR) + "/installer.xml", "setup.nsi"});
    const std::string result = *read("setup.nsi");
    EXPECT_EQ(result.find("PRODUCT_VERSION_VALUE"), std::string::npos);
    EXPECT_NE(result.find("!define PRODUCT_NAME \"Northwind Notes\"\n"), std::string::npos);
    // ${PRODUCT_INTERNAL} is NSIS's own syntax and no placeholder, so it must come through while
    // the version beside it is filled in.
    EXPECT_NE(result.find("OutFile \"${PRODUCT_INTERNAL}-3.2.1.0-setup.exe\"\n"), std::string::npos);
    EXPECT_NE(result.find("\"LegalCopyright\" \"\xC2\xA9 2026 Northwind Software GmbH."), std::string::npos);
    // The lower-case name survives because placeholders match by exact case.
    EXPECT_NE(result.find("; product_version_value\n"), std::string::npos);
}

// A lone high surrogate at the end of a value must not pair up with a byte of the script
// that follows the placeholder: the value is written as -getconfigure writes it, and the
// script's byte stays.
TEST_P(NsConfig, ValueEndingInALoneSurrogateLeavesTheNextByte) {
    write("config.xml", appConfig(R"(<item name="ns_app_version" value="&#xD83D;"/>)"));
    write("setup.nsi", "PRODUCT_VERSION_VALUE\xE9");
    // The expected bytes are taken from the tool itself, so the test demands that both commands
    // agree without fixing how a lone surrogate is encoded.
    run({"-getconfigure", "config.xml", "ns_app_version", "value.txt"});
    const std::optional<std::string> value = read("value.txt");
    // An empty value would leave the placeholder in place, and the comparison below would then say
    // nothing about the surrogate.
    ASSERT_TRUE(value && !value->empty());
    run({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(read("setup.nsi"), *value + "\xE9");
}

TEST_P(NsConfig, FailuresLeaveTheTextFileUntouched) {
    write("config.xml", appConfig(allFiveItems));
    write("other-top.xml", "<configuration/>");
    write("malformed.xml", "<installer><component>");
    fs::create_directory(file("folder.nsi"));
    write("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n");
    // Taken once, after the script is written and before the first run, so each later check
    // compares with the original state.
    const Snapshot before = snapshot("setup.nsi");
    const std::vector<std::vector<std::string>> failures = {
        {"-nsconfig", "config.xml"},                         // one argument
        {"-nsconfig", "config.xml", "setup.nsi", "extra"},   // three arguments
        {"-nsconfig", "missing.xml", "setup.nsi"},           // no configuration file
        {"-nsconfig", "other-top.xml", "setup.nsi"},         // no "installer"
        {"-nsconfig", "malformed.xml", "setup.nsi"},         // not XML
        {"-nsconfig", "config.xml", "missing.nsi"},          // no text file
        {"-nsconfig", "config.xml", "folder.nsi"},           // a directory as the text file
    };
    for (const std::vector<std::string>& arguments : failures) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run(arguments).exitCode, 0);
        expectUntouched(before);
    }
    // The run that was given this directory as its text file must not have put anything into it
    // either.
    EXPECT_TRUE(fs::is_empty(file("folder.nsi")));
}

TEST_P(NsConfig, WriteThatFailsPartWayLeavesTheFileByteIdentical) {
    write("config.xml", appConfig(allFiveItems));
    std::string script;
    while (script.size() < 256 * 1024) script += "Name \"PRODUCT_DISPLAY_NAME_VALUE\" ; caf\xE9\r\n";
    write("setup.nsi", script);
    const Snapshot before = snapshot("setup.nsi");
    ProcessOptions limited;
    limited.fileSizeLimit = 64 * 1024;  // the old file is larger, the new one cannot be written
    // Exceeding the limit raises SIGXFSZ, which by default ends a process on Linux; an exit code
    // of 0 therefore means that the tool outlived the failed write.
    EXPECT_EQ(run({"-nsconfig", "config.xml", "setup.nsi"}, limited).exitCode, 0);
    expectUntouched(before);
}

INSTANTIATE_TEST_SUITE_P(, NsConfig, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
