#include "instconf/check/nsis/nsis_landings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

namespace instconf {
namespace {

// The command of every landing, in the order of the resolved script, "placeholder:command".
std::vector<std::string> commandsOf(const NsisLandings& landed) {
    std::vector<std::string> commands;
    for (const NsisLanding& landing : landed.landings) {
        if (!landing.place.comment) commands.push_back(std::to_string(landing.placeholder) + ":" + landing.place.command);
    }
    return commands;
}

// Makes makensis unreachable for as long as it lives, so that the checker follows the script itself.
class WithoutMakensis {
public:
    WithoutMakensis() : path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") { setPath(""); }
    ~WithoutMakensis() { setPath(path_.c_str()); }

private:
    static void setPath(const char* value) {
#ifdef _WIN32
        _putenv_s("PATH", value);
#else
        setenv("PATH", value, 1);
#endif
    }
    std::string path_;
};

class NsisLandingsTest : public test::TempDirTest {};

const char script[] = "Unicode true\n"
                      "!ifndef PAYLOAD\n  !error \"makensis -DPAYLOAD=...\"\n!endif\n"
                      "!define LEGAL \"PRODUCT_LEGAL_VALUE\"\n"
                      "!define /ifndef PUBLISHER 'PRODUCT_PUBLISHER_VALUE'\n"
                      "!include \"company.nsh\"\n"
                      "; a comment: PRODUCT_LEGAL_VALUE\n"
                      "VIAddVersionKey \"LegalCopyright\" \"${LEGAL}\"\n"
                      "VIProductVersion \"PRODUCT_VERSION_VALUE.0\"\n"
                      "Section\n  WriteRegStr HKLM \"k\" \"Publisher\" \"${COMPANY}\"\nSectionEnd\n";
const char included[] = "!define COMPANY \"${PUBLISHER} Ltd\"\nVIAddVersionKey \"CompanyName\" \"${COMPANY}\"\n";
const std::vector<std::string> expected = {"3:VIAddVersionKey", "4:VIAddVersionKey", "2:VIProductVersion",
                                           "3:WriteRegStr"};
const std::vector<std::string> filled = {"", "", "3.2.1", "Northwind GmbH", "(c) 2026"};

// makensis, where it is on the PATH, and the checker's own following of !define and !include
// find the same landings, a define built from a define in an included file among them.
TEST_F(NsisLandingsTest, FollowsDefinesAndIncludes) {
    write("company.nsh", included);
    {
        const WithoutMakensis without;
        const NsisLandings followed = nsisLandings(script, filled, path("setup.nsi"));
        EXPECT_FALSE(followed.byMakensis);
        EXPECT_EQ(commandsOf(followed), expected);
    }
    const NsisLandings landed = nsisLandings(script, filled, path("setup.nsi"));
    if (!landed.byMakensis) GTEST_SKIP() << "makensis is not on the PATH here";
    EXPECT_EQ(commandsOf(landed), expected);
    ASSERT_EQ(landed.landings.size(), expected.size());
    const NsisLanding& version = landed.landings[2];
    EXPECT_EQ(withValues(argumentAt(landed.lines[version.line], version.offset), filled), "3.2.1.0");
    EXPECT_EQ(version.useLine, 10u);  // the line of the placeholder itself
}

// makensis's own words, where it stops, show the values: a stand-in is never seen.
TEST_F(NsisLandingsTest, MakensisWordsShowTheValues) {
    const std::vector<std::string> values = {"Northwind Player", "", "", "Northwind "};
    const NsisLandings onItsOwn = nsisLandings("Name \"x\"\nPRODUCT_DISPLAY_NAME_VALUE\n", values, path("setup.nsi"));
    const NsisLandings split =
        nsisLandings("!define P PRODUCT_PUBLISHER_VALUE\n!define Q ${P}\nName \"${Q}\"\n", values, path("setup.nsi"));
    if (!onItsOwn.notRun.empty()) GTEST_SKIP() << onItsOwn.notRun;
    EXPECT_NE(onItsOwn.stop.find("Invalid command: \"Northwind\""), std::string::npos) << onItsOwn.stop;
    for (const std::string& words : {onItsOwn.stop, split.splitReason}) {
        EXPECT_EQ(words.find("Jqx"), std::string::npos) << words;
    }
}

TEST(NsisLandings, ArgumentsAsMakensisSplitsThem) {
    const std::string line = "VIAddVersionKey \"Company Name\" 'a $\\\"b' plain";
    EXPECT_EQ(argumentAt(line, line.find("Name")), "Company Name");
    EXPECT_EQ(argumentAt(line, line.find('b')), "a $\\\"b");
    EXPECT_EQ(argumentAt(line, line.find("plain")), "plain");
    EXPECT_EQ(argumentAt(line, 0), "VIAddVersionKey");
}

}  // namespace
}  // namespace instconf
