/*
 * Writes a check's findings to a stream in one of four formats. printFindings picks the printer;
 * each one walks findings.ordered(), skips what shown() rejects and puts its output together by
 * hand. Free text in the machine formats therefore has to pass through an escaping helper:
 * jsonString for JSON and SARIF, githubData and githubProperty for workflow commands. The status
 * given by the caller, not the findings, decides the verdict and exit code that JSON and SARIF
 * state.
 */
#include "instconf/check/finding_printers.h"

#include <cstdio>
#include <string>

#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::error: return "error";
        case Severity::warning: return "warning";
        case Severity::note: return "note";
    }
    return "note";
}

// Errors pass even under quiet; every printer asks here, so the formats agree on what is left out.
bool shown(const Finding& finding, const ReportStyle& style) {
    return !style.quiet || finding.severity == Severity::error;
}

std::string messageWithFix(const Finding& finding) {
    return finding.fix.empty() ? finding.message : finding.message + "; " + finding.fix;
}

// Only adds an "s", which suits the three severity names it is used with.
std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void printHuman(const Findings& findings, const ReportStyle& style, bool showDetails, std::ostream& out) {
    std::size_t printed = 0;
    for (const Finding& finding : findings.ordered()) {
        if (!shown(finding, style)) continue;
        ++printed;
        out << (finding.file.empty() ? std::string("instconf-check") : finding.file);
        // 0 means no position, so a finding is headed "a.nsi", "a.nsi:3" or "a.nsi:3:7"; a column
        // without a line is not printed.
        if (finding.line != 0) out << ":" << finding.line;
        if (finding.line != 0 && finding.column != 0) out << ":" << finding.column;
        out << ": " << severityName(finding.severity) << ": " << messageWithFix(finding) << " ["
            << codeName(finding.code) << "]\n";
    }
    if ((style.verbose || showDetails) && !style.quiet) {
        for (const std::string& line : findings.details()) out << line << "\n";
    }
    // The counts below cover all findings; they match the lines printed because quiet, the one
    // filter, has returned here.
    if (printed < 2 || style.quiet) return;
    std::string counts;
    for (const Severity severity : {Severity::error, Severity::warning, Severity::note}) {
        const std::size_t count = findings.count(severity);
        // Two errors and a note give "2 errors, 1 note"; a severity with no findings is left out.
        if (count != 0) counts += (counts.empty() ? "" : ", ") + plural(count, severityName(severity));
    }
    out << "instconf-check: " << counts << "\n";
}

// A JSON string of UTF-8 text: ASCII as it is, every other character as \u escapes, and a
// byte that is not UTF-8 (a file name on Linux may hold one) as U+FFFD.
std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char16_t unit : decodeText(text)) {
        if (unit == u'"' || unit == u'\\') {
            json += '\\';
            json += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            json += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", isEscapedByte(unit) ? 0xFFFDu : static_cast<unsigned>(unit));
            json += escape;
        }
    }
    return json + "\"";
}

std::string jsonNumberOrNull(std::size_t number) { return number == 0 ? "null" : std::to_string(number); }

// Any status but 0 and 1 reads as "usage".
const char* verdictName(int status) { return status == 0 ? "pass" : status == 1 ? "fail" : "usage"; }

void printJson(const Findings& findings, int status, const ReportStyle& style, std::ostream& out) {
    out << "{\"version\":" << jsonReportVersion << ",\"tool\":\"instconf-check\",\"toolVersion\":"
        << jsonString(INSTCONF_VERSION) << ",\"verdict\":\"" << verdictName(status) << "\",\"exitCode\":" << status
        << ",\"diagnostics\":[";
    // Puts the comma before each record but the first, so none trails; with no record shown the
    // array closes as "[]".
    bool first = true;
    for (const Finding& finding : findings.ordered()) {
        if (!shown(finding, style)) continue;
        out << (first ? "" : ",") << "\n{\"file\":" << (finding.file.empty() ? "null" : jsonString(finding.file))
            << ",\"line\":" << jsonNumberOrNull(finding.line) << ",\"column\":" << jsonNumberOrNull(finding.column)
            << ",\"severity\":\"" << severityName(finding.severity) << "\",\"code\":\"" << codeName(finding.code)
            << "\",\"message\":" << jsonString(finding.message)
            << ",\"fix\":" << (finding.fix.empty() ? "null" : jsonString(finding.fix)) << "}";
        first = false;
    }
    out << (first ? "" : "\n") << "]}\n";
}

void printGithub(const Findings& findings, const ReportStyle& style, std::ostream& out) {
    for (const Finding& finding : findings.ordered()) {
        if (!shown(finding, style)) continue;
        // A note goes out as "notice", the name that GitHub gives the command.
        const char* command = finding.severity == Severity::error     ? "error"
                              : finding.severity == Severity::warning ? "warning"
                                                                      : "notice";
        std::string properties;
        if (!finding.file.empty()) properties += "file=" + githubProperty(finding.file) + ",";
        if (finding.line != 0) properties += "line=" + std::to_string(finding.line) + ",";
        if (finding.column != 0) properties += "col=" + std::to_string(finding.column) + ",";
        // Comes last and is always written, so the commas that end the optional properties before
        // it never dangle: "file=a.nsi,line=3,title=IC010".
        properties += "title=" + githubProperty(codeName(finding.code));
        out << "::" << command << " " << properties << "::" << githubData(messageWithFix(finding)) << "\n";
    }
}

// A file name as a SARIF artifact URI: a relative reference with '/' between its parts, a
// Windows drive as file:///C:/, and every byte but the unreserved ones percent-encoded.
std::string artifactUri(const std::string& file) {
    std::string path = file;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::string uri;
    std::size_t start = 0;
    // Tested after the slashes are turned, so "C:\a" and "C:/a" both count as a drive.
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '/';
    if (drive) {
        uri = "file:///" + path.substr(0, 2);
        start = 2;
    }
    for (std::size_t i = start; i < path.size(); ++i) {
        // Unsigned, since a negative char would be widened and print as more than two digits; the
        // UTF-8 bytes of "é" give "%C3%A9".
        const auto byte = static_cast<unsigned char>(path[i]);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            uri += static_cast<char>(byte);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            uri += escape;
        }
    }
    return uri;
}

// SARIF's levels are spelt as severityName spells them, so renaming a severity there would break
// this format.
const char* sarifLevel(Severity severity) { return severityName(severity); }

void printSarif(const Findings& findings, int status, const ReportStyle& style, std::ostream& out) {
    out << "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{"
        << "\"tool\":{\"driver\":{\"name\":\"instconf-check\",\"version\":" << jsonString(INSTCONF_VERSION)
        << ",\"rules\":[";
    // Lists each code as a rule, found or not; ruleIndex below is a position in this same order.
    const std::vector<FindingCode>& codes = allCodes();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        out << (i == 0 ? "" : ",") << "\n{\"id\":\"" << codeName(codes[i]) << "\",\"shortDescription\":{\"text\":"
            << jsonString(codeSummary(codes[i])) << "}}";
    }
    // A failed check, status 1, still counts as a successful run; only status 2 does not.
    out << "]}},\n\"invocations\":[{\"executionSuccessful\":" << (status == 2 ? "false" : "true")
        << ",\"exitCode\":" << status << "}],\n\"results\":[";
    bool first = true;
    for (const Finding& finding : findings.ordered()) {
        if (!shown(finding, style)) continue;
        // Finds the code's position in codes, the order in which the rules were written above, so
        // both must use the same list.
        std::size_t index = 0;
        while (index < codes.size() && codes[index] != finding.code) ++index;
        out << (first ? "" : ",") << "\n{\"ruleId\":\"" << codeName(finding.code) << "\",\"ruleIndex\":" << index
            << ",\"level\":\"" << sarifLevel(finding.severity) << "\",\"message\":{\"text\":"
            << jsonString(messageWithFix(finding)) << "}";
        // Without a file the result has no locations at all, and a column is written only inside a
        // region that has a line.
        if (!finding.file.empty()) {
            out << ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":"
                << jsonString(artifactUri(finding.file)) << "}";
            if (finding.line != 0) {
                out << ",\"region\":{\"startLine\":" << finding.line;
                if (finding.column != 0) out << ",\"startColumn\":" << finding.column;
                out << "}";
            }
            out << "}}]";
        }
        out << "}";
        first = false;
    }
    out << (first ? "" : "\n") << "]}]}\n";
}

// GitHub's escapes: '%', CR and LF in the message; also ':' and ',' in a property.
std::string githubEscaped(const std::string& text, bool property) {
    std::string escaped;
    for (const char c : text) {
        // Reads each source character once, so the '%' of an added escape is not escaped again:
        // "50%, a:b" becomes "50%25, a:b" as data and "50%25%2C a%3Ab" as a property.
        switch (c) {
            case '%': escaped += "%25"; break;
            case '\r': escaped += "%0D"; break;
            case '\n': escaped += "%0A"; break;
            case ':': escaped += property ? "%3A" : ":"; break;
            case ',': escaped += property ? "%2C" : ","; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string githubData(const std::string& text) { return githubEscaped(text, false); }

std::string githubProperty(const std::string& text) { return githubEscaped(text, true); }

void printFindings(const Findings& findings, int status, const ReportStyle& style, bool showDetails,
                   std::ostream& out) {
    // Only the human form takes showDetails, and only JSON and SARIF state the status.
    switch (style.format) {
        case ReportFormat::human: printHuman(findings, style, showDetails, out); break;
        case ReportFormat::json: printJson(findings, status, style, out); break;
        case ReportFormat::github: printGithub(findings, style, out); break;
        case ReportFormat::sarif: printSarif(findings, status, style, out); break;
    }
}

}  // namespace instconf
