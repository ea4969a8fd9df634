/*
 * Stores what a check finds and gives it back in report order, and holds the table that gives each
 * code its printed name and summary. error, warning and note fill in a Finding and pass it to add;
 * detail lines and file names go to lists of their own. Nothing is sorted on the way in: ordered()
 * works out the order on a copy at each call, from severity, the order of files and the line.
 */
#include "instconf/check/findings.h"

#include <algorithm>
#include <iterator>

namespace instconf {
namespace {

// One entry of the table from which names, summaries and the list of codes are all read.
struct CodeRow {
    FindingCode code;
    const char* name;
    const char* summary;
};

// Numbers are never reused: a code names one kind of finding for good.
const CodeRow codeRows[] = {
    {FindingCode::unfinished, "IC000", "the check ends with something undone"},
    {FindingCode::documentUnreadable, "IC001", "the document cannot be read"},
    {FindingCode::documentEmpty, "IC002", "the document is empty"},
    {FindingCode::documentMalformed, "IC003", "the document is not well-formed XML"},
    {FindingCode::noInstallerElement, "IC004", "the top-level element is not \"installer\""},
    {FindingCode::noAppComponent, "IC005", "no application component"},
    {FindingCode::documentEncoding, "IC006", "the document is read in an encoding other than UTF-8"},
    {FindingCode::settingMissing, "IC010", "a setting is missing"},
    {FindingCode::settingWithoutValue, "IC011", "a setting has no \"value\" attribute"},
    {FindingCode::settingEmpty, "IC012", "a setting is empty"},
    {FindingCode::valueNotText, "IC013", "a value holds bytes that are not UTF-8 or control characters"},
    {FindingCode::settingNameEmpty, "IC014", "the setting name is empty"},
    {FindingCode::scriptUnreadable, "IC020", "the script cannot be read"},
    {FindingCode::scriptNotRewritable, "IC021", "the script cannot be rewritten"},
    {FindingCode::scriptUnmarkedUtf16, "IC022", "the script looks like UTF-16 without a byte-order mark"},
    {FindingCode::nearMiss, "IC023", "a word looks like a placeholder but is none of the five"},
    {FindingCode::otherCase, "IC024", "a placeholder in another letter case"},
    {FindingCode::noPlaceholder, "IC025", "the script holds none of the five placeholders"},
    {FindingCode::placeholderRemains, "IC026", "a placeholder would remain after the fill"},
    {FindingCode::writtenInPlace, "IC027", "the script would be overwritten in place"},
    {FindingCode::scriptEncoding, "IC028", "values beyond ASCII in a script that is neither UTF-8 nor UTF-16"},
    {FindingCode::readingCutShort, "IC029", "the script's reading stops early, as makensis's would"},
    {FindingCode::valueReadOtherwise, "IC030", "makensis would read a value otherwise than its text"},
    {FindingCode::versionForm, "IC031", "a version that VIProductVersion or VIFileVersion does not take"},
    {FindingCode::lineTooLong, "IC032", "a filled line longer than makensis reads"},
    {FindingCode::dollarInBothKinds, "IC033", "a value with a $ lands where no spelling of it serves"},
    {FindingCode::ansiInstaller, "IC034", "characters beyond ASCII in an ANSI installer"},
    {FindingCode::splitOutsideQuotes, "IC035", "a value with a space stops makensis outside quotes"},
    {FindingCode::staysInInclude, "IC036", "a placeholder stays in an included file"},
    {FindingCode::judgedAlone, "IC037", "an included file judged alone"},
    {FindingCode::makensisStops, "IC038", "makensis stops on the script as it is"},
    {FindingCode::includeNotRead, "IC039", "an !include of a file that makensis cannot read"},
    {FindingCode::outputNotWritable, "IC040", "the output file cannot be written"},
    {FindingCode::runDiffers, "IC050", "instconf ran, and the file does not hold what was expected"},
    {FindingCode::notRun, "IC051", "instconf is not run"},
    {FindingCode::installerUnreadable, "IC060", "the installer's version resource cannot be read"},
    {FindingCode::installerFieldMissing, "IC061", "a field of the version resource is not in the installer"},
    {FindingCode::installerFieldDiffers, "IC062", "a field of the version resource differs from its setting"},
    {FindingCode::valuesStopMakensis, "IC070", "with the values in place, makensis stops"},
    {FindingCode::keptDollar, "IC071", "makensis keeps a $ that starts no variable, and warns"},
    {FindingCode::stringTooLong, "IC072", "a string longer than the installer keeps"},
    {FindingCode::notJudged, "IC080", "a part of the script could not be judged"},
    {FindingCode::argumentMistake, "IC090", "a mistake in the checker's arguments"},
    {FindingCode::argumentsSwapped, "IC091", "instconf's arguments the wrong way round"},
};

// Searches row by row, so the table need not match the enum's numeric values. A code without a row
// would read as the first one, IC000; a new code needs its row to get a name of its own.
const CodeRow& rowOf(FindingCode code) {
    for (const CodeRow& row : codeRows) {
        if (row.code == code) return row;
    }
    return codeRows[0];
}

}  // namespace

const char* codeName(FindingCode code) { return rowOf(code).name; }

const char* codeSummary(FindingCode code) { return rowOf(code).summary; }

// The list is built from the table on the first call and kept until the program ends, so the
// reference stays valid; its order is the table's, with unfinished at index 0.
const std::vector<FindingCode>& allCodes() {
    static const std::vector<FindingCode> codes = [] {
        std::vector<FindingCode> all;
        for (const CodeRow& row : codeRows) all.push_back(row.code);
        return all;
    }();
    return codes;
}

void Findings::add(Finding finding) { findings_.push_back(std::move(finding)); }

// Fills Finding by position, in the order of its fields; the 0 is the column, which this and the
// next two helpers leave unset. A finding with a column has to go through add.
void Findings::error(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix) {
    add({Severity::error, code, std::move(file), line, 0, std::move(message), std::move(fix)});
}

void Findings::warning(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix) {
    add({Severity::warning, code, std::move(file), line, 0, std::move(message), std::move(fix)});
}

void Findings::note(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix) {
    add({Severity::note, code, std::move(file), line, 0, std::move(message), std::move(fix)});
}

// Kept apart from the findings: neither ordered() nor count() sees these lines.
void Findings::detail(std::string line) { details_.push_back(std::move(line)); }

void Findings::file(const std::string& name) {
    // A name already present keeps its first place, so naming a file again does not move its
    // findings.
    if (std::find(files_.begin(), files_.end(), name) == files_.end()) files_.push_back(name);
}

std::vector<Finding> Findings::ordered() const {
    // Files in the order the check read them (the document, then the script), then the others.
    std::vector<std::string> files = files_;
    // Adds the file of each finding that file() was never told of, "" included, in the order of
    // finding. After this loop every finding's file is in the list.
    for (const Finding& finding : findings_) {
        if (std::find(files.begin(), files.end(), finding.file) == files.end()) files.push_back(finding.file);
    }
    // The place in files, 0 for the first; the loop above makes sure that the search succeeds.
    const auto rank = [&](const Finding& finding) {
        return std::distance(files.begin(), std::find(files.begin(), files.end(), finding.file));
    };
    std::vector<Finding> ordered = findings_;
    // The sort must be stable: findings equal in severity, file and line keep the order in which
    // they were added, since the column is not compared.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Finding& a, const Finding& b) {
        if (a.severity != b.severity) return a.severity < b.severity;
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.line < b.line;
    });
    return ordered;
}

// Counts everything added, including what a quiet report leaves out.
std::size_t Findings::count(Severity severity) const {
    return static_cast<std::size_t>(std::count_if(findings_.begin(), findings_.end(),
                                                  [&](const Finding& finding) { return finding.severity == severity; }));
}

}  // namespace instconf
