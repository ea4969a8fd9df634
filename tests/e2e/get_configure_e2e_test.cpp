/*
 * Runs -getconfigure from outside and judges it by the file it leaves. A test writes its XML
 * documents, runs the binary under test and compares the output file, or the folder's entries,
 * with what it expects. Failed runs are expected to exit with 0 too, so the files carry the
 * verdict. A setting that is not found empties the output, while a failure before the lookup
 * leaves it untouched. The last test checks the lookup against an independent XPath tool.
 */
#include <filesystem>
#include <random>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using GetConfigure = EndToEnd;

TEST_P(GetConfigure, WritesExactlyTheValuesUtf8Bytes) {
    write("config.xml", exampleConfig());
    // The character references must come out as UTF-8 bytes, and the bytes that already are UTF-8
    // must pass through unchanged. The second literal is not a raw string, as its \x escapes have
    // to become bytes.
    write("astral.xml", appConfig(R"(<item name="emoji" value="&#x1F600; and &#xE9;"/>)"
                                  "<item name=\"raw\" value=\"\xF0\x9F\x98\x80 \xE6\x97\xA5\"/>"));
    // Expected literals are split where a letter follows an escape: \x takes in every hex digit
    // after it, so \xAF followed by c would read as \xAFc.
    const struct {
        std::string config, name, expected;
    } cases[] = {
        {"config.xml", "ns_app_version", "3.2.1.0"},
        {"config.xml", "ns_app_legal",
         "\xC2\xA9 2026 Northwind Software GmbH. Alle Rechte vorbehalten. \xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x9C\x93"},
        {"config.xml", "ns_app_uninstall_key", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NorthwindNotes"},
        {"astral.xml", "emoji", "\xF0\x9F\x98\x80 and \xC3\xA9"},
        {"astral.xml", "raw", "\xF0\x9F\x98\x80 \xE6\x97\xA5"},
    };
    for (const auto& c : cases) {
        // All cases share out.txt, so a shorter value also has to replace a longer one: the 11
        // bytes of the emoji value follow the 66 of the uninstall key.
        run({"-getconfigure", c.config, c.name, "out.txt"});
        EXPECT_EQ(read("out.txt"), c.expected) << c.name;  // no byte-order mark, no line end
    }
}

TEST_P(GetConfigure, MissingSettingWritesAnEmptyFile) {
    write("config.xml", exampleConfig());
    run({"-getconfigure", "config.xml", "ns_app_missing", "new.txt"});
    EXPECT_EQ(read("new.txt"), "");
    write("old.txt", "an old value");
    // Names match by exact case, so this one counts as missing and the old text must go.
    run({"-getconfigure", "config.xml", "NS_APP_VERSION", "old.txt"});
    EXPECT_EQ(read("old.txt"), "");
}

TEST_P(GetConfigure, ReplacesALongerOutputFileWhole) {
    write("config.xml", exampleConfig());
    // The new value has 7 bytes, so an overwrite without truncation would leave 4993 '#' behind
    // it.
    write("out.txt", std::string(5000, '#'));
    run({"-getconfigure", "config.xml", "ns_app_version", "out.txt"});
    EXPECT_EQ(read("out.txt"), "3.2.1.0");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "out.txt"}));
}

TEST_P(GetConfigure, EarlierFailuresLeaveTheOutputFileAlone) {
    write("config.xml", exampleConfig());
    // The component id is right here; only the root element differs.
    write("other-top.xml", "<configuration><component cid=\"com.installer.appconfigures\"/></configuration>");
    write("malformed.xml", "<installer><component cid=\"com.installer.appconfigures\">");
    write("empty.xml", "");
    fs::create_directory(file("folder.xml"));
    write("out.txt", "previous");
    // Taken once, before the first run: no row may change the file, so the same snapshot serves
    // them all.
    const Snapshot before = snapshot("out.txt");
    const std::vector<std::vector<std::string>> failures = {
        {"-getconfigure", "missing.xml", "ns_app_version", "out.txt"},    // no document
        {"-getconfigure", "config.xml", "", "out.txt"},                   // empty setting name
        {"-getconfigure", "other-top.xml", "ns_app_version", "out.txt"},  // no "installer"
        {"-getconfigure", "malformed.xml", "ns_app_version", "out.txt"},  // not XML
        {"-getconfigure", "empty.xml", "ns_app_version", "out.txt"},      // empty document
        {"-getconfigure", "folder.xml", "ns_app_version", "out.txt"},     // a directory
        {"-getconfigure", "config.xml", "ns_app_version"},                // too few arguments
        {"-getconfigure", "config.xml", "ns_app_version", ""},            // empty output path
    };
    for (const std::vector<std::string>& arguments : failures) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run(arguments).exitCode, 0);
        expectUntouched(before);
    }
}

TEST_P(GetConfigure, OutputInAMissingDirectoryCreatesNothing) {
    write("config.xml", exampleConfig());
    EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "no-such-dir/out.txt"}).exitCode, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.xml"});
}

TEST_P(GetConfigure, OutputDirectoryIsNeverRemoved) {
    write("config.xml", exampleConfig());
    fs::create_directory(file("out"));
    // A file inside makes it visible if the folder is emptied or replaced.
    write("out/keep.txt", "keep");
    run({"-getconfigure", "config.xml", "ns_app_version", "out"});
    EXPECT_TRUE(fs::is_directory(file("out")));
    EXPECT_EQ(read("out/keep.txt"), "keep");
}

TEST_P(GetConfigure, ArgumentsWithSpacesAndNonAsciiArriveWhole) {
    write("my config.xml", appConfig(R"(<item name="display name" value="Spaced Out"/>)"));
    fs::create_directory(file("\xC3\xA4 dir"));
    run({"-getconfigure", "my config.xml", "display name", "\xC3\xA4 dir/Ausgabe \xE6\x97\xA5\xE6\x9C\xAC.txt"});
    EXPECT_EQ(read("\xC3\xA4 dir/Ausgabe \xE6\x97\xA5\xE6\x9C\xAC.txt"), "Spaced Out");
}

// The lookup rules checked by a tool that nobody here wrote: xmlstarlet, with the XPath
// that says the same (the first component of the id, its first item of the name).
TEST_P(GetConfigure, AgreesWithXmlstarlet) {
    // The seed is fixed and the draws use plain remainders, so every platform generates the same
    // document.
    std::mt19937 random(7);
    const std::vector<std::string> names = {"ns_app_version", "ns_app_legal", "ns_app_publisher", "ns_app_extra", "other"};
    std::string xml = "<installer>\n";
    for (int component = 0; component < 6; ++component) {
        const bool app = random() % 2 == 0;
        xml += std::string("  <component cid=\"") + (app ? "com.installer.appconfigures" : "com.installer.misc") + "\">\n";
        // Six items drawn from five names guarantee a duplicate in each component, which puts the
        // first-item rule to the test.
        for (int item = 0; item < 6; ++item) {
            const std::string& name = names[random() % names.size()];
            xml += "    <item name=\"" + name + "\"";
            // The number tells which item was picked: component 2, item 3 gives #23. An item
            // without a value still counts as the first of its name, so the result is empty even
            // if a later one has a value.
            if (random() % 5 != 0) xml += " value=\"" + name + " #" + std::to_string(component * 10 + item) + " &amp; \xC3\xA9\"";
            xml += "/>\n";
        }
        xml += "  </component>\n";
    }
    xml += "</installer>\n";
    write("generated.xml", xml);
    for (const std::string& name : names) {
        run({"-getconfigure", "generated.xml", name, "out.txt"});
        // The name is pasted between single quotes, so a name in the list must not contain one.
        const ProcessResult expected = runProcess(
            {"xmlstarlet", "sel", "-T", "-t", "-v",
             "(/installer/component[@cid='com.installer.appconfigures'])[1]/*[@name='" + name + "'][1]/@value",
             file("generated.xml").string()});
        EXPECT_EQ(read("out.txt"), expected.output) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(, GetConfigure, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
