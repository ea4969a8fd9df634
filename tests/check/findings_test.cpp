/*
 * Checks how findings are ordered and counted, and the text they are printed as: compiler-like
 * lines, GitHub's escapes and JSON. A test fills its own Findings, then asks it directly or hands
 * it to printed(), which catches the output of printFindings in a string. Where
 * INSTCONF_CHECK_MAN_PAGE is defined, the man page is also read and held against allCodes().
 */
#include "instconf/check/findings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "instconf/check/finding_printers.h"

namespace instconf {
namespace {

// Errors come first, each severity in the order the check read the files (the document,
// then the script, whatever order the findings came in), and by line within a file.
TEST(Findings, ErrorsFirstThenInTheOrderOfFilesAndLines) {
    Findings found;
    // Naming the files first fixes their order, so the document's error leads although the
    // script's findings are added before it.
    found.file("installer.xml");
    found.file("setup.nsi");
    found.note(FindingCode::otherCase, "setup.nsi", 3, "a note");
    found.error(FindingCode::nearMiss, "setup.nsi", 9, "late");
    found.error(FindingCode::nearMiss, "setup.nsi", 2, "early");
    found.error(FindingCode::settingMissing, "installer.xml", 7, "the document's");
    found.error(FindingCode::argumentMistake, "", 0, "arguments");
    std::vector<std::string> order;
    for (const Finding& finding : found.ordered()) order.push_back(finding.message);
    EXPECT_EQ(order, (std::vector<std::string>{"the document's", "early", "late", "arguments", "a note"}));
    EXPECT_EQ(found.count(Severity::error), 4u);
    EXPECT_EQ(found.count(Severity::warning), 0u);
}

std::string printed(const Findings& found, ReportStyle style, int status = 1) {
    std::ostringstream out;
    printFindings(found, status, style, false, out);
    return out.str();
}

TEST(Findings, HumanLinesAreACompilersAndCountOnlyWhereTheyAdd) {
    Findings found;
    // A detail shows up in verbose output alone; the exact comparisons below fail if it leaks into
    // the default style.
    found.detail("ns_app_version = \"1.0\"");
    found.error(FindingCode::nearMiss, "setup.nsi", 4, "PRODUCT_VERSON_VALUE stays", "did you mean PRODUCT_VERSION_VALUE?");
    EXPECT_EQ(printed(found, {}),
              "setup.nsi:4: error: PRODUCT_VERSON_VALUE stays; did you mean PRODUCT_VERSION_VALUE? [IC023]\n");
    found.add({Severity::error, FindingCode::documentMalformed, "installer.xml", 3, 7, "not well-formed XML", ""});
    found.note(FindingCode::documentEncoding, "installer.xml", 0, "read as UTF-16LE");
    EXPECT_EQ(printed(found, {}),
              "setup.nsi:4: error: PRODUCT_VERSON_VALUE stays; did you mean PRODUCT_VERSION_VALUE? [IC023]\n"
              "installer.xml:3:7: error: not well-formed XML [IC003]\n"
              "installer.xml: note: read as UTF-16LE [IC006]\n"
              "instconf-check: 2 errors, 1 note\n");
    ReportStyle quiet;
    quiet.quiet = true;
    // The search covers the whole output, so quiet must drop the note from the total as well as
    // its own line.
    EXPECT_EQ(printed(found, quiet).find("note"), std::string::npos);
    ReportStyle verbose;
    verbose.verbose = true;
    EXPECT_NE(printed(found, verbose).find("[IC006]\nns_app_version = \"1.0\"\ninstconf-check: 2 errors"), std::string::npos);
    EXPECT_EQ(printed(Findings(), {}, 0), "");
}

TEST(Findings, GithubEscapesDataAndProperties) {
    // The percent sign is escaped too, or a literal "%0A" in a message would be read back as a
    // line break. Colons and commas stay in the message but are escaped in a property, where they
    // are separators.
    EXPECT_EQ(githubData("50% off\r\na: b, c"), "50%25 off%0D%0Aa: b, c");
    EXPECT_EQ(githubProperty("C:\\a, b%.nsi"), "C%3A\\a%2C b%25.nsi");
}

TEST(Findings, JsonEscapesEveryCharacterBeyondAscii) {
    Findings found;
    // C3 A9 is the UTF-8 form of U+00E9, and the byte FF cannot occur in UTF-8, so it becomes the
    // replacement character U+FFFD.
    found.error(FindingCode::valueReadOtherwise, "caf\xC3\xA9\xFF.nsi", 1, "a \"quote\", a \\ and a\ttab");
    const std::string json = printed(found, {ReportFormat::json});
    EXPECT_NE(json.find("\"file\":\"caf\\u00E9\\uFFFD.nsi\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"message\":\"a \\\"quote\\\", a \\\\ and a\\u0009tab\""), std::string::npos) << json;
}

#ifdef INSTCONF_CHECK_MAN_PAGE
// Each code is listed, with its meaning, in man instconf-check, in the order of numbers.
TEST(Findings, EveryCodeIsInTheManPage) {
    std::ifstream page(INSTCONF_CHECK_MAN_PAGE);
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // A page that cannot be opened reads as empty; stopping here avoids one failure per code.
    ASSERT_FALSE(text.empty()) << INSTCONF_CHECK_MAN_PAGE;
    std::size_t last = 0;
    for (const FindingCode code : allCodes()) {
        // The search takes in the macro before the code and the line's end after it, so a mention
        // in running text does not count as an entry.
        const std::size_t at = text.find(std::string(".TP\n.B ") + codeName(code) + "\n");
        EXPECT_NE(at, std::string::npos) << codeName(code);
        EXPECT_GT(at, last) << codeName(code) << " is out of order";
        // A missing code leaves the last position as it was; storing npos would make the codes
        // after it fail as out of order.
        last = at == std::string::npos ? last : at;
    }
}
#endif

}  // namespace
}  // namespace instconf
