#include "instconf/check/nsis/nsis_preprocessor.h"

#include <gtest/gtest.h>

#include "instconf/check/nsis/nsis_landings.h"

namespace instconf {
namespace {

const std::vector<std::string> values = {"Northwind Notes", "", "3.2.1.0"};

// The lines that makensis would compile, as the checker resolves them without it.
const struct {
    const char* what;
    std::string script;
    std::vector<std::string> defines;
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
        std::size_t line;  // 0 for none
    } cases[] = {
        {"!define N \"" + name + "\"" + std::string(scriptLineTag) + "1\n!define X ${N}" + std::string(scriptLineTag) + "2\n", 2},
        {"!define N \"" + name + "\"\n!define X \"${N}\"" + std::string(scriptLineTag) + "2\n", 0},
        {"!define N \"" + name + "\"\n!insertmacro M ${N}" + std::string(scriptLineTag) + "7\n", 7},
        {"!define N \"" + name + "\"\n${If} $0 == ${N}" + std::string(scriptLineTag) + "3\n", 3},
        {"!define V \"" + standIn(2, values[2]) + "\"\n!define X ${V}" + std::string(scriptLineTag) + "2\n", 0},
        {"!ifdef NEVER\n!define X " + name + std::string(scriptLineTag) + "2\n!endif\n", 0},
    };
    for (const auto& c : cases) {
        const PreprocessedScript resolved = preprocessNsis(c.script, {"."}, {}, values);
        EXPECT_EQ(resolved.splitLine, c.line) << c.script;
        EXPECT_EQ(resolved.splitReason.empty(), c.line == 0) << c.script;
    }
}

}  // namespace
}  // namespace instconf
