#pragma once

#include <ostream>

#include "instconf/check/findings.h"

namespace instconf {

enum class ReportFormat { human, json, github, sarif };

// How the report is shown (--format, --verbose, --quiet).
struct ReportStyle {
    ReportFormat format = ReportFormat::human;
    bool verbose = false;  // the lines that say how it went, beside the findings
    bool quiet = false;    // errors only
};

// The version of the --format=json object's shape; it grows when a field changes meaning
// or goes away, not when one is added.
constexpr int jsonReportVersion = 1;

// Prints the findings of a check that ends with status (0, 1 or 2) in style's format on out.
// human: one line a finding, "FILE:LINE[:COL]: error: message: fix [IC0xx]", errors first;
// with verbose (or showDetails, for --list and --get) the detail lines after them; and a
// last count where there are two findings or more. The others print every finding but for quiet's
// notes and warnings, and no detail lines.
void printFindings(const Findings& findings, int status, const ReportStyle& style, bool showDetails,
                   std::ostream& out);

// The text of a GitHub workflow command's message, and of one of its properties.
std::string githubData(const std::string& text);
std::string githubProperty(const std::string& text);

}  // namespace instconf
