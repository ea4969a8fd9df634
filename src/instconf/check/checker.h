#pragma once

#include <ostream>

#include "instconf/app/argument_list.h"

namespace instconf {

// What instconf-check answers, and the exit status of each answer.
enum CheckStatus {
    wholeJobDone = 0,   // instconf would do the whole job
    somethingLeft = 1,  // something would be left undone; the report says what and why
    usageError = 2,
};

// Every status, for the documents that list them.
constexpr CheckStatus checkStatuses[] = {wholeJobDone, somethingLeft, usageError};

// instconf-check's arguments after its own path: "CONFIG [TEXTFILE]", "CONFIG --get NAME",
// "--help" or "--version". Loads the document and reads the script exactly as instconf
// would, writes one line of report per finding to out (usage errors to err), and returns
// the status. Changes no file, unless --run runs instconf. The diff of --diff goes to diff,
// after out is flushed: its bytes as they are, where out may end its lines as the platform
// does (CR LF on Windows).
int runChecker(const ArgumentList& arguments, std::ostream& out, std::ostream& err, std::ostream& diff);

}  // namespace instconf
