#pragma once

#include <string>

#include "instconf/app/argument_list.h"
#include "instconf/check/findings.h"
#include "instconf/support/file_replacement.h"

namespace instconf {

// --run: runs the instconf beside the checker with instconfArguments, then reads the file
// at path back and holds it against expected, the bytes that the run is to leave there
// (computed before it). Reports in a line or two what landed and, when it is not expected,
// where it differs and the causes the system names for the way the writer planned to
// write it (plan). True only when the file holds exactly expected.
bool reportRun(const ArgumentList& instconfArguments, const WideString& path, const std::string& expected,
               const RewritePlan& plan, Findings& found);

}  // namespace instconf
