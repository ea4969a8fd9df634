#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace instconf::test {
namespace {

using CheckFormats = EndToEnd;

// A document whose version item is misspelt (its line 4), and a script with a misspelt
// placeholder (line 2) and one in another letter case in a comment (line 3), under a name
// that each format must escape: a comma, a colon, a percent sign and a letter beyond ASCII.
const std::string document = "<installer>\n  <component cid=\"com.installer.appconfigures\">\n"
                             "    <item name=\"ns_app_displayname\" value=\"Notes\"/>\n"
                             "    <item name=\"ns_app_verison\" value=\"1.0.0.0\"/>\n  </component>\n</installer>\n";
const std::string scriptName = "a, b:%\xC3\xA9.nsi";
const std::string script = "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\nCaption \"PRODUCT_VERSION_VALUE PRODUCT_VERSON_VALUE\"\n"
                           "; product_version_value\n";

// Every field of a JSON or SARIF report as a consumer reads it, "path=value" a line; for
// SARIF only once it validates against the SARIF 2.1.0 schema.
std::vector<std::string> fieldsOf(const std::string& kind, const std::string& report,
                                  const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / ("report." + kind);
    writeBytes(file, report);
    std::vector<std::string> command = {"/usr/bin/python3", INSTCONF_REPORT_FIELDS, kind, file.string()};
    if (kind == "sarif") command.push_back(INSTCONF_SARIF_SCHEMA);
    const ProcessResult read = runProcess(command);
    EXPECT_EQ(read.exitCode, 0) << read.output << "\n" << report;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < read.output.size();) {
        const std::size_t end = std::min(read.output.find('\n', start), read.output.size());
        lines.push_back(read.output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The value of the field at path, as it is written in the report, or "" for none.
std::string valueOf(const std::vector<std::string>& lines, const std::string& path) {
    for (const std::string& line : lines) {
        if (line.rfind(path + "=", 0) == 0) return line.substr(path.size() + 1);
    }
    return {};
}

// The report without the note that only the Windows build under Wine has (it writes in
// place there, IC027), a diagnostic a line in every format.
std::string withoutWineNote(const std::string& report, const std::string& build) {
    if (build != "windows") return report;
    std::string kept;
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        const std::string line = report.substr(start, end - start);
        if (line.find("IC027") == std::string::npos || line.find("\"rules\"") != std::string::npos ||
            line.find("\"id\":\"IC027\"") != std::string::npos) {
            kept += line + "\n";
        }
        start = end + 1;
    }
    for (std::size_t at; (at = kept.find(",\n]")) != std::string::npos;) kept.erase(at, 1);
    return kept;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_P(CheckFormats, JsonHoldsEachDiagnosticFieldByField) {
    ASSERT_TRUE(std::filesystem::exists(INSTCONF_SARIF_SCHEMA)) << "run scripts/setup";
    write("installer.xml", document);
    write(scriptName, script);
    ProcessResult result = check({"--format=json", "-nsconfig", "installer.xml", scriptName});
    result.output = withoutWineNote(result.output, GetParam().name);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::vector<std::string> expected = {
        "version=1",
        "tool=\"instconf-check\"",
        "toolVersion=\"" INSTCONF_VERSION "\"",
        "verdict=\"fail\"",
        "exitCode=1",
        "diagnostics.length=4",
        "diagnostics[0].file=\"installer.xml\"",
        "diagnostics[0].line=4",
        "diagnostics[0].column=null",
        "diagnostics[0].severity=\"error\"",
        "diagnostics[0].code=\"IC010\"",
        "diagnostics[0].message=\"ns_app_version is missing: PRODUCT_VERSION_VALUE stays; the component has "
        "\\\"ns_app_verison\\\" instead\"",
        "diagnostics[0].fix=null",
        // Two findings of one line come in the order they were found: the near miss first.
        "diagnostics[1].file=\"" + scriptName + "\"",
        "diagnostics[1].line=2",
        "diagnostics[1].column=null",
        "diagnostics[1].severity=\"error\"",
        "diagnostics[1].code=\"IC023\"",
        "diagnostics[1].message=\"PRODUCT_VERSON_VALUE is none of the five placeholders, and instconf leaves it\"",
        "diagnostics[1].fix=\"did you mean PRODUCT_VERSION_VALUE?\"",
        "diagnostics[2].file=\"" + scriptName + "\"",
        "diagnostics[2].line=2",
        "diagnostics[2].column=null",
        "diagnostics[2].severity=\"error\"",
        "diagnostics[2].code=\"IC026\"",
        "diagnostics[2].message=\"would remain after the fill: PRODUCT_VERSION_VALUE\"",
        "diagnostics[2].fix=null",
        "diagnostics[3].file=\"" + scriptName + "\"",
        "diagnostics[3].line=3",
        "diagnostics[3].column=null",
        "diagnostics[3].severity=\"note\"",
        "diagnostics[3].code=\"IC024\"",
        "diagnostics[3].message=\"product_version_value is left as it is: placeholders are filled in upper case only "
        "(PRODUCT_VERSION_VALUE)\"",
        "diagnostics[3].fix=null",
    };
    EXPECT_EQ(fieldsOf("json", result.output, dir()), expected) << result.output;

    // A passing check and a mistake in the arguments are objects of the same shape.
    write(scriptName, "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n");
    ProcessResult passed = check({"--format=json", "installer.xml", scriptName});
    passed.output = withoutWineNote(passed.output, GetParam().name);
    EXPECT_EQ(passed.exitCode, 0) << passed.output;
    const std::vector<std::string> passedFields = fieldsOf("json", passed.output, dir());
    EXPECT_TRUE(holds(passedFields, "verdict=\"pass\"") && holds(passedFields, "diagnostics.length=0")) << passed.output;
    const ProcessResult mistake = check({"--format=json", "-NSCONFIG", "installer.xml", scriptName});
    EXPECT_EQ(mistake.exitCode, 2) << mistake.output;
    const std::vector<std::string> mistakeFields = fieldsOf("json", mistake.output, dir());
    EXPECT_TRUE(holds(mistakeFields, "verdict=\"usage\"") && holds(mistakeFields, "exitCode=2") &&
                holds(mistakeFields, "diagnostics[0].code=\"IC090\"") && holds(mistakeFields, "diagnostics[0].file=null"))
        << mistake.output;
}

// Each line is a workflow command as GitHub reads one: '%', CR and LF escaped in the message,
// also ':' and ',' in a property, so that the file name comes back whole.
TEST_P(CheckFormats, GithubLinesAreWorkflowCommands) {
    write("installer.xml", document);
    write(scriptName, script);
    ProcessResult result = check({"--format=github", "installer.xml", scriptName});
    result.output = withoutWineNote(result.output, GetParam().name);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::regex command("::(error|warning|notice) (file=[^,:]+,)?(line=[0-9]+,)?(col=[0-9]+,)?title=IC[0-9]{3}::"
                             "[^\r\n]+");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < result.output.size();) {
        const std::size_t end = std::min(result.output.find('\n', start), result.output.size());
        lines.push_back(result.output.substr(start, end - start));
        EXPECT_TRUE(std::regex_match(lines.back(), command)) << lines.back();
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(lines[0], "::error file=installer.xml,line=4,title=IC010::ns_app_version is missing: PRODUCT_VERSION_VALUE "
                        "stays; the component has \"ns_app_verison\" instead");
    EXPECT_EQ(lines[1], "::error file=a%2C b%3A%25\xC3\xA9.nsi,line=2,title=IC023::PRODUCT_VERSON_VALUE is none of the "
                        "five placeholders, and instconf leaves it; did you mean PRODUCT_VERSION_VALUE?");
    EXPECT_EQ(lines[2], "::error file=a%2C b%3A%25\xC3\xA9.nsi,line=2,title=IC026::would remain after the fill: "
                        "PRODUCT_VERSION_VALUE");
    EXPECT_EQ(lines[3], "::notice file=a%2C b%3A%25\xC3\xA9.nsi,line=3,title=IC024::product_version_value is left as "
                        "it is: placeholders are filled in upper case only (PRODUCT_VERSION_VALUE)");
    // A value's line break never ends a command early: the message holds it as %0A.
    write("installer.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                           "<item name=\"ns_app_displayname\" value=\"50% &#10;off\"/></component></installer>");
    write(scriptName, "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n");
    const ProcessResult escaped = check({"--format=github", "installer.xml", scriptName});
    EXPECT_NE(escaped.output.find("::error file=a%2C b%3A%25\xC3\xA9.nsi,line=1,title=IC030::"), std::string::npos)
        << escaped.output;
    EXPECT_EQ(escaped.output.find("50% "), std::string::npos) << escaped.output;
}

// The SARIF log validates against the SARIF 2.1.0 schema, whatever the check found: its
// results point into the files by URI and line, and name rules that the log lists.
TEST_P(CheckFormats, SarifValidatesAgainstTheSchema) {
    ASSERT_TRUE(std::filesystem::exists(INSTCONF_SARIF_SCHEMA)) << "run scripts/setup";
    write("installer.xml", document);
    write(scriptName, script);
    ProcessResult result = check({"--format=sarif", "installer.xml", scriptName});
    result.output = withoutWineNote(result.output, GetParam().name);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::vector<std::string> fields = fieldsOf("sarif", result.output, dir());
    for (const std::string& line : {
             std::string("version=\"2.1.0\""),
             std::string("runs[0].tool.driver.name=\"instconf-check\""),
             std::string("runs[0].invocations[0].exitCode=1"),
             std::string("runs[0].results.length=4"),
             std::string("runs[0].results[0].ruleId=\"IC010\""),
             std::string("runs[0].results[0].level=\"error\""),
             std::string("runs[0].results[0].locations[0].physicalLocation.artifactLocation.uri=\"installer.xml\""),
             std::string("runs[0].results[0].locations[0].physicalLocation.region.startLine=4"),
             std::string("runs[0].results[2].locations[0].physicalLocation.artifactLocation.uri=\"a%2C%20b%3A%25%C3%A9.nsi\""),
             std::string("runs[0].results[2].locations[0].physicalLocation.region.startLine=2"),
             std::string("runs[0].results[3].level=\"note\""),
         }) {
        EXPECT_TRUE(holds(fields, line)) << line << "\n" << result.output;
    }
    // Each result's rule is the one its index names.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string at = "runs[0].results[" + std::to_string(i) + "].";
        const std::string rule = "runs[0].tool.driver.rules[" + valueOf(fields, at + "ruleIndex") + "].id";
        EXPECT_EQ(valueOf(fields, rule), valueOf(fields, at + "ruleId")) << result.output;
    }
    write(scriptName, "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n");
    EXPECT_TRUE(holds(fieldsOf("sarif", withoutWineNote(check({"--format=sarif", "installer.xml", scriptName}).output,
                                                        GetParam().name), dir()),
                      "runs[0].results.length=0"));
    EXPECT_TRUE(holds(fieldsOf("sarif", check({"--format=sarif", "--nope"}).output, dir()),
                      "runs[0].invocations[0].executionSuccessful=false"));
}

INSTANTIATE_TEST_SUITE_P(, CheckFormats, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
