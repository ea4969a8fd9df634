/*
 * Checks the two steps that tell whether a value fits where it lands in an NSIS script. nsisPlaces
 * walks the script and gives, for the byte offsets asked, the open quote, whether it is in a
 * comment, the command and the line; nsisValueProblems takes such a place and a value and lists
 * what would go wrong. The tests of the second step use places written by hand, so a fault in the
 * walk does not disturb them. A last test covers which file names count as scripts.
 */
#include "instconf/check/nsis/nsis_context.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

// "@" marks the byte whose place is asked for.
struct PlaceCase {
    const char* what;
    std::string script;
    // The quote character that is open at the byte, or 0 outside a string.
    char quote;
    bool comment;
    // The first word of the line as it is written. A line joined to the one before keeps that
    // one's command, and a line that begins with the marked byte has "@" itself.
    std::string command;
    // Counts from 1 and goes by the lines of the file, so a joined line still adds one.
    std::size_t line;
};

const PlaceCase placeCases[] = {
    {"in a quoted string", "Name \"@\"", '"', false, "Name", 1},
    {"outside quotes", "!define X @", 0, false, "!define", 1},
    {"after a closed string", "Name \"a\" @", 0, false, "Name", 1},
    {"in single quotes", "Name '@'", '\'', false, "Name", 1},
    {"in backquotes, a double quote before", "Name `\"@`", '`', false, "Name", 1},
    {"after an escaped quote, still inside", "Name \"say $\\\"@\"", '"', false, "Name", 1},
    {"after a doubled dollar, still inside", "Name \"$$@\"", '"', false, "Name", 1},
    // makensis: 'unterminated string' for !define A "x$$\" y": the escape is "$\"".
    {"a doubled dollar before an escaped quote, still inside", "Name \"x$$\\\" @\"", '"', false, "Name", 1},
    {"a semicolon in a string is no comment", "Name \"a ; @\"", '"', false, "Name", 1},
    {"a comment", "Name \"a\" ; @", 0, true, "Name", 1},
    {"a hash comment line", "# \"@", 0, true, "#", 1},
    {"a quote inside a word opens nothing", "Name a\"b @", 0, false, "Name", 1},
    {"the next line starts afresh", "Name \"open\n@", 0, false, "@", 2},
    {"a line goes on after a backslash", "Name \"a \\\r\n  @\"", '"', false, "Name", 2},
    {"a block comment over lines", "/* one\n @ */", 0, true, "@", 2},
    {"after a block comment", "/* c */ Name \"@\"", '"', false, "Name", 1},
    {"an indented command", "  VIAddVersionKey \"k\" \"@\"", '"', false, "VIAddVersionKey", 1},
    {"$\\ before a line's end joins the line, which is counted", "Name \"a$\\\n@\"", '"', false, "Name", 2},
    {"$\\ before CR LF", "Name \"a$\\\r\n\nName \"@\"", '"', false, "Name", 3},
};

TEST(NsisContext, PlaceOfAByte) {
    for (const PlaceCase& c : placeCases) {
        // The marked byte stays in the script that is walked. One offset must give one place,
        // which is asserted before the first is read.
        const std::vector<NsisPlace> places = nsisPlaces(c.script, {c.script.find('@')});
        ASSERT_EQ(places.size(), 1u) << c.what;
        EXPECT_EQ(places[0].quote, c.quote) << c.what;
        EXPECT_EQ(places[0].comment, c.comment) << c.what;
        EXPECT_EQ(places[0].command, c.command) << c.what;
        EXPECT_EQ(places[0].line, c.line) << c.what;
    }
}

// The script mixes an escaped quote, a line comment and a block comment with a quote inside, the
// spots where state carried from byte to byte could go wrong. Places come back by the index of
// their offset, and answering one offset must not disturb the walk for the next.
TEST(NsisContext, PlacesInOnePassAreThoseAskedOneByOne) {
    const std::string script = "Name \"a\" b ; c\n!define \"x $\\\"y\" z\n/* q\n\" */ w";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < script.size(); ++i) offsets.push_back(i);
    const std::vector<NsisPlace> together = nsisPlaces(script, offsets);
    for (std::size_t i = 0; i < script.size(); ++i) {
        const NsisPlace alone = nsisPlaces(script, {i}).front();
        EXPECT_EQ(together[i].quote, alone.quote) << i;
        EXPECT_EQ(together[i].comment, alone.comment) << i;
        EXPECT_EQ(together[i].line, alone.line) << i;
    }
}

// Problems are compared by position, so a row lists them in the order they are reported, as in the
// row with both a quote and a dollar.
struct ValueCase {
    const char* what;
    std::string value;
    NsisPlace place;
    std::vector<std::string> problems;  // the start of each
};

const NsisPlace quoted{'"', false, "Name", 1};
const NsisPlace bare{0, false, "!define", 1};
// Spelled in lower case on purpose: NSIS commands ignore case, and the rule for this one has to
// apply however the script writes it.
const NsisPlace versionKey{'"', false, "viaddversionkey", 1};
const NsisPlace comment{0, true, "Name", 1};
const NsisPlace outFile{'"', false, "OutFile", 1};

const ValueCase valueCases[] = {
    {"plain text", "Northwind Notes", quoted, {}},
    {"a quote", "Tom \"Pro\"", quoted, {"a \" in the value ends the NSIS string early: write it as $\\\""}},
    {"a quote, escaped", "Tom $\\\"Pro$\\\"", quoted, {}},
    {"a single quote in double quotes", "Tom's", quoted, {}},
    {"a single quote in single quotes", "Tom's", {'\'', false, "Name", 1}, {"a ' in the value ends"}},
    {"a lone dollar", "$5", quoted, {"a $ in the value starts an NSIS variable"}},
    {"a doubled dollar", "$$5", quoted, {}},
    {"a define and a language string", "${NAME} $(^Name)", quoted, {}},
    {"a line break", "a\r\nb", quoted, {"a line break in the value ends the NSIS line"}},
    {"spaces outside quotes", "Northwind Notes", bare, {"the value's spaces split the NSIS line"}},
    {"no spaces outside quotes", "3.2.1.0", bare, {}},
    {"a lone dollar in VIAddVersionKey", "$5", versionKey, {}},
    {"a doubled dollar in VIAddVersionKey", "$$5", versionKey, {"VIAddVersionKey shows $$ as two dollar signs"}},
    {"a lone dollar in a define, read where it lands", "$5", bare, {}},
    {"a lone dollar in OutFile", "$5", outFile, {}},
    {"a doubled dollar in OutFile", "$$5", outFile, {"OutFile shows $$ as two dollar signs"}},
    {"a slash in OutFile", "3.2/1", outFile, {"OutFile names the installer's file"}},
    {"an escaped quote in OutFile", "a$\\\"b", outFile, {"OutFile names the installer's file"}},
    {"a quote and a dollar", "\"$5", quoted, {"a \" in the value", "a $ in the value"}},
    {"anything on a comment's line", "\"$5;\\x", comment, {}},
    // The rest of the value is script then ("Name Evil" renames the installer).
    {"a line break in a comment", "x\nName Evil", comment, {"a line break in the value ends the comment"}},
    {"a tab as $\\t outside quotes", "a$\\tb", bare, {"the value's $\\t is a tab"}},
    {"a $ that starts no variable", "Tom $Money", quoted, {}},
    {"a $ that starts one as makensis matches it", "Tom $INSTDIRx $r1", quoted, {"a $ in the value"}},
    {"a $\\ at the value's end escapes the closing quote", "cost $\\", quoted, {"the value ends in $\\, which makes"}},
    {"a backslash at the value's end, inside the line", "C:\\Data\\", bare, {}},
    {"a semicolon that starts a word inside the line", ";x", bare, {}},
};

// Where nothing but the line's end follows the placeholder, or it starts a word outside quotes.
const NsisPlace wordStart{0, false, "!define", 1, true};

const struct {
    const char* what;
    std::string value;
    NsisPlace place;
    // True if nothing but the line's end follows the value. A backslash there joins the next line
    // to this one; in a quoted string the closing quote stands between, so that row expects no
    // problem.
    bool lastOnLine;
    std::vector<std::string> problems;
} edgeCases[] = {
    {"a backslash at the end of a comment", "C:\\Data\\", comment, true, {"the value ends in \\ at the end of a comment"}},
    {"a backslash at the end of a line", "C:\\Data\\", bare, true, {"the value ends in \\ at the end of the line"}},
    {"a backslash at the end of a quoted string's line", "C:\\Data\\", quoted, true, {}},
    {"a semicolon that starts a word", ";x", wordStart, false, {"the value starts with ;, which starts a comment"}},
    {"a hash that starts a word", "#x", wordStart, false, {"the value starts with #"}},
    {"a block comment that starts a word", "/*x", wordStart, false, {"the value starts with /*"}},
    {"a quote that starts a word", "'x'", wordStart, false, {"the value starts with ', which starts a quoted string"}},
};

TEST(NsisContext, ValueProblemsAtTheEdgesOfWordsAndLines) {
    for (const auto& c : edgeCases) {
        const std::vector<std::string> problems = nsisValueProblems(c.value, c.place, c.lastOnLine);
        // A differing count ends the test, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(problems.size(), c.problems.size()) << c.what << ": " << (problems.empty() ? "" : problems[0]);
        for (std::size_t i = 0; i < problems.size(); ++i) {
            // Searching backwards from position 0 can match at the start alone, so this tests for
            // a prefix and leaves the rest of the wording free.
            EXPECT_EQ(problems[i].rfind(c.problems[i], 0), 0u) << c.what << ": " << problems[i];
        }
    }
}

TEST(NsisContext, ValueProblemsWhereTheValueLands) {
    for (const ValueCase& c : valueCases) {
        // Leaves out the third argument, so these rows cover a value with more of the line behind
        // it: "C:\Data\" outside quotes is no problem here but is one in the table of edges.
        const std::vector<std::string> problems = nsisValueProblems(c.value, c.place);
        ASSERT_EQ(problems.size(), c.problems.size()) << c.what;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].rfind(c.problems[i], 0), 0u) << c.what << ": " << problems[i];
        }
    }
}

TEST(NsisContext, ScriptNames) {
    // The ending may be in capitals and may have a further one behind it, as in "setup.nsi.in".
    for (const char* name : {"setup.nsi", "SETUP.NSI", "lib/common.nsh", "setup.nsi.in", "C:\\b\\x.nsi.tmp"}) {
        EXPECT_TRUE(looksLikeNsisScript(name)) << name;
    }
    // "setup.nsis" and "a.nsin" go on with a letter after the ending, "notes.nsi/readme" has it in
    // the folder's name, and "nsi" has no dot.
    for (const char* name : {"setup.txt", "setup.nsis", "notes.nsi/readme", "nsi", "a.nsin"}) {
        EXPECT_FALSE(looksLikeNsisScript(name)) << name;
    }
}

}  // namespace
}  // namespace instconf
