/*
 * Feeds small scripts to preprocessNsis and compares what it returns: the resolved text, the line
 * it names where a value splits, and how it ends on scripts that would otherwise never stop. The
 * rule table is held against two readers, the checker and, where it can run, makensis. Both
 * outputs go through namesOf first, so that they need to agree on the Name lines alone. The rules
 * that include headers depend on files which the test writes into its temporary folder before it
 * walks the table.
 */
#include "instconf/check/nsis/nsis_preprocessor.h"

#include <gtest/gtest.h>

#include "instconf/check/makensis.h"
#include "instconf/check/nsis/nsis_landings.h"
#include "test_support.h"

namespace instconf {
namespace {

// A value's position is the number given to standIn below. Value 0 has a space and so can split a
// line, while value 2 has none and cannot.
const std::vector<std::string> values = {"Northwind Notes", "", "3.2.1.0"};

// The lines that makensis would compile, as the checker resolves them without it.
const struct {
    const char* what;
    std::string script;
    // Each is either a bare name, as "BETA", or a name with its value, as "LEVEL=3".
    std::vector<std::string> defines;
    // The whole text and not just its Name lines: directives and branches not taken must leave
    // nothing behind, not even an empty line.
    std::string resolved;
} resolveCases[] = {
    {"the branch of a define the build gives", "!ifdef BETA\nName b\n!else\nName r\n!endif\n", {"BETA"}, "Name b\n"},
    {"the other branch", "!ifdef BETA\nName b\n!else\nName r\n!endif\n", {}, "Name r\n"},
    {"!ifndef and a nested branch", "!ifndef X\n!ifdef Y\nName y\n!endif\nName n\n!endif\n", {"Y=1"}, "Name y\nName n\n"},
    {"!if on a value the build gives", "!if ${LEVEL} == 2\nName two\n!else if ${LEVEL} == 3\nName three\n!endif\n",
     {"LEVEL=3"}, "Name three\n"},
    {"a define from a define", "!define A \"x\"\n!define B \"${A}y\"\nName \"${B}\"\n", {}, "Name \"xy\"\n"},
    {"/ifndef keeps the first", "!define A 1\n!define /ifndef A 2\nName ${A}\n", {}, "Name 1\n"},
    {"a macro put in with its argument", "!macro M t\nCaption \"${t}\"\n!macroend\n!insertmacro M \"a b\"\n", {},
     "Caption \"a b\"\n"},
    {"!searchparse of a version", "!searchparse \"3.2.1\" \"\" MAJOR \".\" MINOR \".\"\nName v${MAJOR}.${MINOR}\n", {},
     "Name v3.2\n"},
    {"a line that goes on", "Name a\\\nb\n", {}, "Name ab\n"},
};

// No case here includes a file, so the include folder "." has no bearing on the results.
TEST(NsisPreprocessor, TakesTheBranchesTheDefinesSelect) {
    for (const auto& c : resolveCases) {
        EXPECT_EQ(preprocessNsis(c.script, {"."}, c.defines, values).text, c.resolved) << c.what;
    }
}

// A value with a space used outside quotes in a preprocessor line splits it: its line is named.
TEST(NsisPreprocessor, NamesTheLineWhereAValueSplitsAPreprocessorLine) {
    const std::string name = standIn(0, values[0]);
    const struct {
        std::string script;
        // This is the number after scriptLineTag, not the position in the text: the third case is
        // tagged 7 on its second line and expects 7.
        std::size_t line;  // 0 for none
    } cases[] = {
        {"!define N \"" + name + "\"" + std::string(scriptLineTag) + "1\n!define X ${N}" + std::string(scriptLineTag) + "2\n", 2},
        {"!define N \"" + name + "\"\n!define X \"${N}\"" + std::string(scriptLineTag) + "2\n", 0},
        {"!define N \"" + name + "\"\n!insertmacro M ${N}" + std::string(scriptLineTag) + "7\n", 7},
        {"!define N \"" + name + "\"\n${If} $0 == ${N}" + std::string(scriptLineTag) + "3\n", 3},
        {"!define V \"" + standIn(2, values[2]) + "\"\n!define X ${V}" + std::string(scriptLineTag) + "2\n", 0},
        {"!ifdef NEVER\n!define X " + name + std::string(scriptLineTag) + "2\n!endif\n", 0},
    };
    // A reason must come with a line and be empty without one. The last case expects 0 because its
    // line, though it would split, is in a branch that is not taken.
    for (const auto& c : cases) {
        const PreprocessedScript resolved = preprocessNsis(c.script, {"."}, {}, values);
        EXPECT_EQ(resolved.splitLine, c.line) << c.script;
        EXPECT_EQ(resolved.splitReason.empty(), c.line == 0) << c.script;
    }
}

// Rules settled by experiment with makensis 3.08, and held against it where it is on the
// PATH: the "Name" lines of each script, as the checker resolves it and as makensis -SAFEPPO does.
class NsisPreprocessorRules : public test::TempDirTest {};

// Some rows need the headers that AsMakensisReads writes. In the row for !searchreplace, "aaa"
// with "aa" replaced by "b" gives "ba": the first two letters are used up, and the search goes on
// after them.
const struct {
    const char* what;
    std::string script;
    std::string names;  // the Name lines, resolved
} ruleCases[] = {
    {"a define that names itself is put in once", "!define A \"x${A}\"\nName \"${A}\"\n", "Name \"x${A}\"\n"},
    {"a define that is being put in is not put in again",
     "!define D \"${\"\n!define A \"x${D}B}\"\n!define B \"y${D}A}\"\nName \"${A}|${B}\"\n",
     "Name \"xy${A}|yx${B}\"\n"},
    {"what a define gives is not read again with what follows", "!define A \"${\"\n!define B \"A}\"\nName \"${A}${B}\"\n",
     "Name \"${A}\"\n"},
    {"a define's value is read where it is used", "!define A \"x${C}\"\n!define C \"c\"\nName \"${A}\"\n", "Name \"xc\"\n"},
    {"a comment ends at its first */: they do not nest",
     "/* old\n!define V \"in the comment\"\n/*c*/ !define V \"live\"\nName \"${V}\"\n", "Name \"live\"\n"},
    {"a comment opens only at the start of a word", "!define B x/*c*/y\nName \"${B}\"\n", "Name \"x/*c*/y\"\n"},
    {"a comment that ends in a backslash takes the next line",
     "!define E \"q\" ; c \\\n!define E \"cont\"\nName \"${E}\"\n", "Name \"q\"\n"},
    {"a macro called through a define", "!define VC \"!insertmacro VC\"\n!macro VC v\nName \"${v}\"\n!macroend\n${VC} \"1.2\"\n",
     "Name \"1.2\"\n"},
    {"an absolute include, /NONFATAL and /CHARSET=",
     "!include /NONFATAL \"missing.nsh\"\n!include /CHARSET=CP1252 \"@DIR@/h.nsh\"\nName \"${H}\"\n", "Name \"h\"\n"},
    {"a wildcard includes each file it matches", "!include \"inc/*.nsh\"\nName \"${A1}${B1}\"\n", "Name \"ab\"\n"},
    {"!searchreplace, left to right, also in any letter case",
     "!searchreplace R \"3.2.1.0\" \".\" \"_\"\n!searchreplace /ignorecase S \"AbcABC\" \"b\" \"x\"\n"
     "!searchreplace T \"aaa\" \"aa\" \"b\"\nName \"${R} ${S} ${T}\"\n",
     "Name \"3_2_1_0 AxcAxC ba\"\n"},
    {"headers with a UTF-8 byte-order mark and in UTF-16", "!include \"bom.nsh\"\n!include \"wide.nsh\"\nName \"${M} ${W}\"\n",
     "Name \"bom wide\"\n"},
};

// The lines of text that start with "Name ".
std::string namesOf(const std::string& text) {
    std::string names;
    for (std::size_t start = 0; start < text.size();) {
        // Without a further line end, find gives npos, and min turns that into the end of the
        // text. The last line is then still read, and end + 1 ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        // Drops the carriage return of a Windows line end, so that output with either kind of line
        // end compares equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a line with "Name " in its first column counts; an indented one is passed over.
        // Each gets a "\n" back, even a last line that had none.
        if (line.rfind("Name ", 0) == 0) names += line + "\n";
        start = end + 1;
    }
    return names;
}

TEST_F(NsisPreprocessorRules, AsMakensisReads) {
    write("h.nsh", "!define H \"h\"\n");
    std::filesystem::create_directory(file("inc"));
    write("inc/a.nsh", "!define A1 \"a\"\n");
    write("inc/b.nsh", "!define B1 \"b\"\n");
    write("bom.nsh", "\xEF\xBB\xBF!define M \"bom\"\n");
    std::string wide = "\xFF\xFE";
    // Writes the text as UTF-16, low byte first, to match the mark FF FE: each ASCII character is
    // followed by a zero byte. The braces make a string of these two characters; parentheses would
    // mean a count and a character.
    for (const char c : std::string("!define W \"wide\"\n")) wide += std::string{c, '\0'};
    write("wide.nsh", wide);
    for (const auto& c : ruleCases) {
        std::string script = c.script;
        // The table is built before the temporary folder exists, so its path is put in here, over
        // the five characters of the first @DIR@.
        if (const std::size_t at = script.find("@DIR@"); at != std::string::npos) script.replace(at, 5, dir().string());
        EXPECT_EQ(namesOf(preprocessNsis(script, {dir()}, {}, {}).text), c.names) << c.what;
        const MakensisRun run = preprocessWithMakensis(script, path(""), {});
        // Where makensis did not run, the row has still been checked against the checker's own
        // reading above.
        if (run.ran) {
            EXPECT_EQ(namesOf(run.output), c.names) << c.what << ": makensis reads otherwise\n" << run.errors;
        }
    }
}

// Includes and macros stop as deep as makensis lets them, and a define that doubles itself
// stops at the bound: the reading ends on every script.
TEST_F(NsisPreprocessorRules, EndsWhereMakensisWouldNot) {
    write("self.nsh", "Name \"again\"\n!include \"self.nsh\"\n");
    const PreprocessedScript included = preprocessNsis("!include \"self.nsh\"\n", {dir()}, {}, {});
    // Each level adds one Name line of 13 characters, so the length divided by 13 is the number of
    // levels read. It must be exactly the limit, with the script's own !include as the first
    // level.
    EXPECT_EQ(namesOf(included.text).size(), maxIncludeDepth * std::string("Name \"again\"\n").size());
    const PreprocessedScript inserted =
        preprocessNsis("!macro M\nName \"m\"\n!insertmacro M\n!macroend\n!insertmacro M\n", {dir()}, {}, {});
    EXPECT_EQ(namesOf(inserted.text).size(), maxMacroDepth * std::string("Name \"m\"\n").size());
    std::string doubling = "!define A0 \"xxxxxxxxxxxxxxxx\"\n";
    // Each define only names the one before it twice, so the script stays short and the growth
    // comes when A40 is used: 16 characters doubled 40 times would be 2^44.
    for (int i = 1; i <= 40; ++i) {
        doubling += "!define A" + std::to_string(i) + " \"${A" + std::to_string(i - 1) + "}${A" + std::to_string(i - 1) + "}\"\n";
    }
    const PreprocessedScript doubled = preprocessNsis(doubling + "Name \"${A40}\"\n", {dir()}, {}, {});
    EXPECT_NE(doubled.cutShort, "");
    // A folder with a header's name exists but cannot be read as a file. It must be reported once,
    // and the line after the !include must still be resolved.
    std::filesystem::create_directory(file("folder.nsh"));
    const PreprocessedScript folder = preprocessNsis("!include \"folder.nsh\"\nName \"after\"\n", {dir()}, {}, {});
    ASSERT_EQ(folder.notRead.size(), 1u);
    EXPECT_NE(folder.notRead[0].find("folder.nsh: "), std::string::npos) << folder.notRead[0];  // and why, in the system's words
    EXPECT_EQ(namesOf(folder.text), "Name \"after\"\n");
}

}  // namespace
}  // namespace instconf
