#pragma once

#include <optional>
#include <string>

#include "instconf/app/argument_list.h"
#include "instconf/check/finding_printers.h"
#include "instconf/check/script_report.h"

namespace instconf {

// What instconf-check is asked to do, read from its arguments.
struct CheckRequest {
    enum class Kind {
        fill,       // -nsconfig CONFIG TEXTFILE, or CONFIG [TEXTFILE]
        query,      // -getconfigure CONFIG NAME OUTFILE, or CONFIG --get NAME
        list,       // CONFIG --list
        installer,  // CONFIG --installer SETUP.EXE
        help,       // --help, -h
        version,    // --version
        mistake,    // arguments that neither instconf nor the checker takes
    };
    Kind kind = Kind::mistake;
    bool instconfLine = false;  // given as instconf's own command line
    WideString config;
    std::optional<WideString> script;  // fill: none for the settings alone
    WideString name;                   // query
    std::optional<WideString> output;  // query: none for --get
    WideString installer;              // installer: the built installer
    // Before instconf's command line: what is done besides the report.
    bool run = false;   // --run: instconf is run, and what landed is compared
    bool diff = false;  // --diff: the change is shown, nothing is written
    // mistake: what is wrong, in a line ("-nsconfig needs 2 arguments after it: the script
    // (TEXTFILE) is missing; it would do nothing").
    std::string mistake;
    // fill: the NSIS build's own options for makensis (-DNAME[=VALUE], -XCOMMAND,
    // -INPUTCHARSET CHARSET, -NOCD, -NOCONFIG) and --in INCLUDER, which may stand anywhere
    // among the arguments.
    ScriptBuild build;
    // --format=human|json|github|sarif, --verbose, --quiet, anywhere outside instconf's
    // own command line.
    ReportStyle style;
};

// The request of the arguments after the checker's own path. Every mistake is named: an
// argument missing or one too many for instconf's command, an unknown option, and instconf's
// command word in another letter case or with another number of hyphens, which instconf
// does not take, and a build option without its value. --run and --diff go before
// instconf's own command line, one of them at most.
CheckRequest readCheckArguments(const ArgumentList& arguments);

}  // namespace instconf
