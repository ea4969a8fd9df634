/*
 * Feeds readCheckArguments argument lists and compares the CheckRequest it returns. One table
 * pairs command lines with the kind of request expected and, for a refused line, a piece of the
 * mistake's text; a single loop runs the table. The tests after it look at what a request carries
 * on to the check: instconf's own arguments, the report's style and the options meant for
 * makensis. Requests are built anew from literals and the table is constant, so the tests can run
 * in any order.
 */
#include "instconf/check/check_arguments.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

using Kind = CheckRequest::Kind;

// The mistake is looked for as a substring, so a row pins just the words that matter. An empty
// string is found in any text, which means that a row with "" checks the kind alone.
struct ArgumentCase {
    ArgumentList arguments;
    Kind kind;
    std::string mistake;  // a part of it
};

// What a word means depends on where it stands. "--run" before -nsconfig is an option, but after
// the complete line "-nsconfig c.xml s.nsi" it is one too many. "-Dset.nsi" in the script's place
// after -nsconfig is a script, while "c.xml -Dx.nsi" reads it as a build option and refuses it, as
// no script is given. Keep both forms of such pairs when adding rows, since a change to one
// reading easily breaks the other.
const ArgumentCase argumentCases[] = {
    {{u"-nsconfig", u"c.xml", u"s.nsi"}, Kind::fill, ""},
    {{u"-getconfigure", u"c.xml", u"n", u"o.txt"}, Kind::query, ""},
    {{u"c.xml"}, Kind::fill, ""},
    {{u"c.xml", u"s.nsi"}, Kind::fill, ""},
    {{u"c.xml", u"--get", u"n"}, Kind::query, ""},
    {{u"c.xml", u"--list"}, Kind::list, ""},
    {{u"--help"}, Kind::help, ""},
    {{u"--version"}, Kind::version, ""},
    {{}, Kind::mistake, "no arguments"},
    {{u"-nsconfig"}, Kind::mistake, "the document (CONFIG) and the script (TEXTFILE) are missing"},
    {{u"-nsconfig", u"c.xml"}, Kind::mistake, "the script (TEXTFILE) is missing; it would do nothing"},
    {{u"-getconfigure", u"c.xml"}, Kind::mistake, "the setting's name (NAME) and the output file (OUTFILE) are missing"},
    {{u"-getconfigure", u"c.xml", u"n", u"o", u"x", u"y"}, Kind::mistake, "\"x\" and what follows are one too many"},
    {{u"-NSCONFIG", u"c.xml", u"s.nsi"}, Kind::mistake, "instconf takes -nsconfig in lower case only"},
    {{u"-NsConfig", u"c.xml", u"s.nsi"}, Kind::mistake, "instconf takes -nsconfig in lower case only"},
    {{u"--nsconfig", u"c.xml", u"s.nsi"}, Kind::mistake, "instconf takes -nsconfig with one hyphen"},
    {{u"/getconfigure", u"c.xml", u"n", u"o"}, Kind::mistake, "instconf takes -getconfigure with one hyphen"},
    {{u"-getconfig", u"c.xml", u"n", u"o"}, Kind::mistake, "did you mean -getconfigure?"},
    {{u"--verbos", u"c.xml"}, Kind::mistake, "unknown option \"--verbos\""},
    {{u"c.xml", u"-x"}, Kind::mistake, "unknown option \"-x\""},
    {{u"c.xml", u"--get"}, Kind::mistake, "--get needs the setting's name"},
    {{u"c.xml", u"s.nsi", u"more"}, Kind::mistake, "\"more\" is one too many"},
    {{u"--run", u"-nsconfig", u"c.xml", u"s.nsi"}, Kind::fill, ""},
    {{u"--diff", u"-getconfigure", u"c.xml", u"n", u"o.txt"}, Kind::query, ""},
    {{u"--run", u"c.xml", u"s.nsi"}, Kind::mistake, "--run takes instconf's command line after it"},
    {{u"--run"}, Kind::mistake, "--run takes instconf's command line after it"},
    {{u"--run", u"--diff", u"-nsconfig", u"c.xml", u"s.nsi"}, Kind::mistake, "--run and --diff do not go together"},
    {{u"--run", u"-nsconfig", u"c.xml"}, Kind::mistake, "the script (TEXTFILE) is missing"},
    {{u"--run", u"-NSCONFIG", u"c.xml", u"s.nsi"}, Kind::mistake, "instconf takes -nsconfig in lower case only"},
    {{u"--diff", u"--getconfigure", u"c.xml", u"n", u"o"}, Kind::mistake, "instconf takes -getconfigure with one hyphen"},
    {{u"--format=json", u"c.xml", u"s.nsi", u"--verbose"}, Kind::fill, ""},
    {{u"c.xml", u"--format=xml"}, Kind::mistake, "unknown format \"xml\": --format takes human, json, github or sarif"},
    {{u"--verbose", u"--quiet", u"c.xml"}, Kind::mistake, "--verbose and --quiet do not go together"},
    {{u"-nsconfig", u"c.xml", u"s.nsi", u"--run"}, Kind::mistake, "\"--run\" is one too many"},
    {{u"c.xml", u"--installer", u"setup.exe"}, Kind::installer, ""},
    {{u"c.xml", u"--installer"}, Kind::mistake, "--installer needs the built installer after it"},
    {{u"c.xml", u"--installer", u"a.exe", u"b.exe"}, Kind::mistake, "\"b.exe\" is one too many"},
    {{u"-DPAYLOAD=dir", u"-nsconfig", u"c.xml", u"s.nsi", u"-X!addplugindir inc"}, Kind::fill, ""},
    {{u"c.xml", u"s.nsi", u"-inputcharset", u"CP1252", u"-nocd", u"-NOCONFIG"}, Kind::fill, ""},
    {{u"c.xml", u"s.nsi", u"-INCDIR", u"inc"}, Kind::mistake, "unknown option"},  // not makensis's
    {{u"c.xml", u"defs.nsh", u"--in", u"setup.nsi"}, Kind::fill, ""},
    {{u"c.xml", u"s.nsi", u"--in"}, Kind::mistake, "--in needs a value after it"},
    {{u"c.xml", u"s.nsi", u"-INPUTCHARSET"}, Kind::mistake, "-INPUTCHARSET needs a value after it"},
    {{u"c.xml", u"--get", u"n", u"-NOCD"}, Kind::mistake, "go with a script only"},
    {{u"c.xml", u"--get", u"n", u"-DX"}, Kind::mistake, "go with a script only"},
    {{u"c.xml", u"-Dx.nsi"}, Kind::mistake, "go with a script only"},
    // instconf's own command line is its own: a script or a setting that looks like an option
    {{u"--run", u"-getconfigure", u"c.xml", u"-Dx", u"o.txt"}, Kind::query, ""},
    {{u"-nsconfig", u"c.xml", u"-Dset.nsi", u"-X!define A"}, Kind::fill, ""},
    {{u"-getconfigure", u"c.xml", u"--in", u"o.txt"}, Kind::query, ""},
    {{u"-getconfigure", u"c.xml", u"--quiet", u"o.txt"}, Kind::query, ""},
};

TEST(CheckArguments, NamesEachMistake) {
    for (const ArgumentCase& c : argumentCases) {
        const CheckRequest request = readCheckArguments(c.arguments);
        // The empty list has no first argument to index, hence the test before it. Copying
        // char16_t units into chars is lossless here because the first arguments in the table are
        // ASCII.
        const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0].begin(), c.arguments[0].end());
        // EXPECT lets the loop go on after a failed row, so one run shows all the rows that break.
        EXPECT_EQ(request.kind, c.kind) << shown << ": " << request.mistake;
        EXPECT_NE(request.mistake.find(c.mistake), std::string::npos) << shown << ": " << request.mistake;
    }
}

// instconfLine tells the two ways of calling apart: it is true for a line that begins with
// -nsconfig or -getconfigure, also behind --run, and false for a bare "c.xml".
TEST(CheckArguments, KeepsWhatInstconfIsGiven) {
    const CheckRequest query = readCheckArguments({u"-getconfigure", u"c.xml", u"ns_app_version", u"v.txt"});
    EXPECT_TRUE(query.instconfLine);
    EXPECT_EQ(query.config, u"c.xml");
    EXPECT_EQ(query.name, u"ns_app_version");
    EXPECT_EQ(query.output, WideString(u"v.txt"));
    const CheckRequest run = readCheckArguments({u"--run", u"-nsconfig", u"c.xml", u"s.nsi"});
    EXPECT_TRUE(run.run && !run.diff && run.instconfLine);
    // The script is optional, so this equality also demands that one is present: an empty optional
    // equals no value.
    EXPECT_EQ(run.script, WideString(u"s.nsi"));
    // The same line without --run leaves the flag false, so it comes from the option and not from
    // -nsconfig.
    EXPECT_FALSE(readCheckArguments({u"-nsconfig", u"c.xml", u"s.nsi"}).run);
    EXPECT_EQ(readCheckArguments({u"c.xml", u"--installer", u"setup.exe"}).installer, u"setup.exe");
    // A document alone is a complete request, of kind fill according to the table, yet it has no
    // script. Code that uses the script must test for it first.
    const CheckRequest settings = readCheckArguments({u"c.xml"});
    EXPECT_FALSE(settings.instconfLine);
    EXPECT_FALSE(settings.script.has_value());
}

// The report's options may stand anywhere outside instconf's own command line, also in a
// mistake, whose report a tool reads in the format it asked for.
TEST(CheckArguments, TakesTheReportsOptions) {
    // The options stand on both sides of instconf's line: --format between --run and -nsconfig,
    // --quiet after the last argument. Taking them out must not hide that -nsconfig follows --run.
    const CheckRequest request = readCheckArguments({u"--run", u"--format=sarif", u"-nsconfig", u"c.xml", u"s.nsi", u"--quiet"});
    // Stops here on a mistake and prints its text, as the fields below would say little about a
    // refused line.
    ASSERT_EQ(request.kind, Kind::fill) << request.mistake;
    EXPECT_TRUE(request.run);
    EXPECT_EQ(request.style.format, ReportFormat::sarif);
    EXPECT_TRUE(request.style.quiet);
    EXPECT_FALSE(request.style.verbose);
    // Inside instconf's line, arguments go by position: the third is the setting's name even if it
    // is spelled like an option, so the style stays untouched.
    const CheckRequest setting = readCheckArguments({u"-getconfigure", u"c.xml", u"--verbose", u"o.txt"});
    EXPECT_EQ(setting.name, u"--verbose");
    EXPECT_FALSE(setting.style.verbose);
    // The format has to survive a refusal, so the style is filled in although the kind is mistake.
    const CheckRequest mistaken = readCheckArguments({u"--format=github", u"c.xml", u"--nope"});
    EXPECT_EQ(mistaken.kind, Kind::mistake);
    EXPECT_EQ(mistaken.style.format, ReportFormat::github);
}

// The build's options may stand anywhere, and each reaches makensis as the build gives it, in order.
TEST(CheckArguments, TakesTheBuildsOptions) {
    // With the options and their values taken out, c.xml and defs.nsh are left as document and
    // script. "setup.nsi" belongs to --in and "CP1252" to -INPUTCHARSET; counted as plain
    // arguments, they would be too many.
    const CheckRequest request = readCheckArguments(
        {u"-DPAYLOAD=C:\\files", u"c.xml", u"-X!addincludedir include", u"defs.nsh", u"--in", u"setup.nsi",
         u"-INPUTCHARSET", u"CP1252", u"-DBETA", u"-NOCD", u"-noconfig"});
    ASSERT_EQ(request.kind, Kind::fill) << request.mistake;
    EXPECT_EQ(request.config, u"c.xml");
    EXPECT_EQ(request.script, WideString(u"defs.nsh"));
    // The value of --in is kept apart from makensis's options, so neither word appears in the list
    // below.
    EXPECT_EQ(request.build.includer, WideString(u"setup.nsi"));
    // An option's separate value stays an element of its own right behind it, and the letters'
    // case is kept: "-noconfig" is passed on as typed.
    EXPECT_EQ(request.build.makensis.options,
              (std::vector<std::string>{"-DPAYLOAD=C:\\files", "-X!addincludedir include", "-INPUTCHARSET", "CP1252",
                                        "-DBETA", "-NOCD", "-noconfig"}));
    // Both lists are derived from the same options. A define loses its "-D", with or without a
    // value: "-DBETA" gives "BETA". A "-X" command loses its prefix and gets a line of its own,
    // ended by a newline.
    EXPECT_EQ(buildDefines(request.build.makensis), (std::vector<std::string>{"PAYLOAD=C:\\files", "BETA"}));
    EXPECT_EQ(buildCommands(request.build.makensis), "!addincludedir include\n");
}

}  // namespace
}  // namespace instconf
