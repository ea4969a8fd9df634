#include "instconf/app/command_line_win32.h"

#include <gtest/gtest.h>

#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

struct CommandLineCase {
    const char* what;
    // Backslashes count specially only before a quote. With C++ escapes removed, a\\\"b has three:
    // the first two give one backslash and the third makes the quote literal, so the argument is
    // a\"b. An even number leaves the quote its usual role of opening or closing.
    WideString commandLine;
    ArgumentList arguments;
};

// Raw command lines as a caller of CreateProcessW writes them.
const CommandLineCase cases[] = {
    {"program only", u"instconf.exe", {}},
    {"quoted program path with spaces", u"\"C:\\Program Files\\instconf.exe\" -nsconfig", {u"-nsconfig"}},
    {"plain words", u"instconf.exe -nsconfig a.xml b.nsi", {u"-nsconfig", u"a.xml", u"b.nsi"}},
    {"quoted argument with spaces", u"instconf.exe \"my config.xml\" x", {u"my config.xml", u"x"}},
    {"quotes inside a word", u"instconf.exe a\"b c\"d", {u"ab cd"}},
    {"empty quoted argument", u"instconf.exe \"\" x", {u"", u"x"}},
    {"backslashes not before a quote", u"instconf.exe C:\\dir\\\\file", {u"C:\\dir\\\\file"}},
    {"escaped quote", u"instconf.exe a\\\"b", {u"a\"b"}},
    {"even backslashes before a quote", u"instconf.exe \"C:\\dir\\\\\" x", {u"C:\\dir\\", u"x"}},
    {"odd backslashes before a quote", u"instconf.exe a\\\\\\\"b", {u"a\\\"b"}},
    {"runs of blanks and tabs", u"instconf.exe  a\t\tb ", {u"a", u"b"}},
    {"non-ASCII text", u"instconf.exe \u00E9 \"\u65E5\u672C \u8A9E\"", {u"\u00E9", u"\u65E5\u672C \u8A9E"}},
};

TEST(CommandLine, SplitsByTheWindowsRulesAndSkipsTheProgram) {
    // EXPECT_EQ lets the remaining cases run after a failure, and the label tells which one
    // failed.
    for (const CommandLineCase& c : cases) EXPECT_EQ(argumentsFromCommandLine(c.commandLine), c.arguments) << c.what;
}

// What a program of ours quotes onto a command line is split back into the same arguments.
TEST(CommandLine, QuotedArgumentsComeBackAsTheyWere) {
    const ArgumentList arguments = {u"plain", u"", u"two words", u"tab\there", u"a\"quote", u"C:\\dir\\",
                                    u"C:\\dir\\\\\"x", u"\\\\server\\share", u"\u00E9\u65E5 \u672C", u"-DNAME=a b"};
    std::wstring line = L"program.exe";
    for (const WideString& argument : arguments) {
        line += L' ';
        appendQuotedArgument(line, argument);
    }
    EXPECT_EQ(argumentsFromCommandLine(fromWide(line.c_str())), arguments);
}

}  // namespace
}  // namespace instconf
