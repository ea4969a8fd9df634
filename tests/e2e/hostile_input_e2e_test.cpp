/*
 * Feeds the tool huge or awkward XML documents, and paths that are symbolic links, and checks the
 * files it leaves; for the documents it also checks the exit code and running time. A table pairs
 * each document generator with the setting to ask for and the text out.txt must then hold, and one
 * test walks that table for each build. The link tests use a small well-formed document, since
 * there only the path is unusual.
 */
#include <filesystem>
#include <optional>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using HostileInput = EndToEnd;

const std::string appItem = R"(<item name="ns_app_version" value="1.0"/>)";
const std::string appComponent = "<component cid=\"com.installer.appconfigures\">" + appItem + "</component>";

std::string deepDocument() {
    std::string xml = "<installer>" + appComponent;
    // A parser that recurses once per level would need a million nested calls to get through this.
    for (int i = 0; i < 1000000; ++i) xml += "<a>";
    for (int i = 0; i < 1000000; ++i) xml += "</a>";
    return xml + "</installer>";
}

std::string manyComponents() {
    std::string xml = "<installer>";
    // These ids run from c0 to c999999 and match nothing; the wanted component follows them all,
    // so a search in document order passes every one.
    for (int i = 0; i < 1000000; ++i) xml += "<component cid=\"c" + std::to_string(i) + "\"/>";
    return xml + appComponent + "</installer>";
}

std::string manyAttributes() {
    std::string xml = "<installer><component cid=\"com.installer.appconfigures\"><item name=\"ns_app_version\"";
    // The names differ because XML forbids repeated attributes; comparing each with all before it
    // would take about 5 * 10^11 comparisons.
    for (int i = 0; i < 1000000; ++i) xml += " a" + std::to_string(i) + "=\"\"";
    return xml + " value=\"1.0\"/></component></installer>";
}

std::string entities() {
    std::string doctype = "<!DOCTYPE installer [\n  <!ENTITY lol0 \"lol\">\n";
    // Each level names the one below ten times, so lol1 stands for 30 bytes and lol9 for 3 * 10^9.
    for (int i = 1; i < 10; ++i) {
        doctype += "  <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doctype += "&lol" + std::to_string(i - 1) + ";";
        doctype += "\">\n";
    }
    doctype += "  <!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n";
    return doctype + "<installer><component cid=\"com.installer.appconfigures\">"
                     "<item name=\"bomb\" value=\"&lol9;\"/><item name=\"external\" value=\"&secret;\"/>"
                     "</component></installer>";
}

struct HostileCase {
    const char* what;
    // A function, not a string, so that each huge document is built only when its case runs.
    std::string (*document)();
    const char* setting;
    std::optional<std::string> written;  // none: the output file stays as it was
};

// The explicit length 12 keeps the NUL after the 11 bytes of "<installer>"; a document ending
// there is unclosed, so nothing is written.
const HostileCase cases[] = {
    {"a million levels deep", deepDocument, "ns_app_version", "1.0"},
    {"a million components", manyComponents, "ns_app_version", "1.0"},
    {"a million attributes on one item", manyAttributes, "ns_app_version", "1.0"},
    {"an entity expansion bomb is not expanded", entities, "bomb", "&lol9;"},
    {"an external entity is not read", entities, "external", "&secret;"},
    {"NUL bytes end the document early", [] { return std::string("<installer>\0", 12) + appComponent + "</installer>"; },
     "ns_app_version", std::nullopt},
};

TEST_P(HostileInput, EndsQuicklyWithFilesIntact) {
    for (const HostileCase& c : cases) {
        write("config.xml", c.document());
        // Known old content tells an untouched file from one that was emptied or rewritten.
        write("out.txt", "previous");
        const ProcessResult result = run({"-getconfigure", "config.xml", c.setting, "out.txt"});
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_LT(result.seconds, 10) << c.what;
        EXPECT_EQ(read("out.txt"), c.written.value_or("previous")) << c.what;
        EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "out.txt"})) << c.what;
    }
}

TEST_P(HostileInput, TextFileBehindASymbolicLinkIsRewrittenThroughIt) {
    write("config.xml", "<installer>" + appComponent + "</installer>");
    fs::create_directory(file("real"));
    write("real/setup.nsi", "v=PRODUCT_VERSION_VALUE");
    fs::create_symlink("real/setup.nsi", file("setup.nsi"));
    run({"-nsconfig", "config.xml", "setup.nsi"});
    // Renaming a new file over the link would make it a regular file and leave real/setup.nsi
    // unfilled.
    EXPECT_TRUE(fs::is_symlink(file("setup.nsi")));
    EXPECT_EQ(read("real/setup.nsi"), "v=1.0");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "real", "setup.nsi"}));
}

TEST_P(HostileInput, DanglingLinkAsOutputPathGetsTheValue) {
    write("config.xml", "<installer>" + appComponent + "</installer>");
    fs::create_symlink("target.txt", file("out.txt"));
    run({"-getconfigure", "config.xml", "ns_app_version", "out.txt"});
    EXPECT_EQ(read("out.txt"), "1.0");
    if (GetParam().name == "native") {
        // The link stays and names the new file. (Wine, like Windows, puts a file in the
        // place of a link that leads nowhere.)
        EXPECT_TRUE(fs::is_symlink(file("out.txt")));
        EXPECT_EQ(read("target.txt"), "1.0");
    }
}

INSTANTIATE_TEST_SUITE_P(, HostileInput, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
