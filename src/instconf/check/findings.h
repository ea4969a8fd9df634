#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace instconf {

// An error is what makes the check fail (exit 1, or 2 for the checker's own arguments);
// a warning is what makensis warns about; a note changes nothing.
enum class Severity { error, warning, note };

// The stable codes of the findings, listed in man instconf-check with their meaning.
enum class FindingCode {
    unfinished,              // IC000 the check ends undone for a reason said nowhere else
    documentUnreadable,      // IC001
    documentEmpty,           // IC002
    documentMalformed,       // IC003
    noInstallerElement,      // IC004
    noAppComponent,          // IC005
    documentEncoding,        // IC006
    settingMissing,          // IC010
    settingWithoutValue,     // IC011
    settingEmpty,            // IC012
    valueNotText,            // IC013 bytes that are not UTF-8, control characters
    settingNameEmpty,        // IC014
    scriptUnreadable,        // IC020
    scriptNotRewritable,     // IC021
    scriptUnmarkedUtf16,     // IC022
    nearMiss,                // IC023
    otherCase,               // IC024
    noPlaceholder,           // IC025
    placeholderRemains,      // IC026
    writtenInPlace,          // IC027
    scriptEncoding,          // IC028
    readingCutShort,         // IC029 a bound of makensis's own stops the script's reading
    valueReadOtherwise,      // IC030 quotes, $, line breaks, spaces where the value lands
    versionForm,             // IC031
    lineTooLong,             // IC032
    dollarInBothKinds,       // IC033
    ansiInstaller,           // IC034
    splitOutsideQuotes,      // IC035
    staysInInclude,          // IC036
    judgedAlone,             // IC037
    makensisStops,           // IC038
    includeNotRead,          // IC039 an !include of what makensis cannot read (a pipe, a device)
    outputNotWritable,       // IC040
    runDiffers,              // IC050
    notRun,                  // IC051
    installerUnreadable,     // IC060
    installerFieldMissing,   // IC061
    installerFieldDiffers,   // IC062
    valuesStopMakensis,      // IC070 with the values in place, makensis stops
    keptDollar,              // IC071 a $ that starts no variable: makensis keeps it, and warns
    stringTooLong,           // IC072 a string longer than the installer keeps
    notJudged,               // IC080 memory, or a name the system cannot take, ended a part of the check
    argumentMistake,         // IC090
    argumentsSwapped,        // IC091
};

// "IC010", and the line a reader of a code scanner sees as the rule's name.
const char* codeName(FindingCode code);
const char* codeSummary(FindingCode code);
// Every code, in the order of their numbers.
const std::vector<FindingCode>& allCodes();

struct Finding {
    Severity severity;
    FindingCode code;
    std::string file;         // as named on the command line (UTF-8), "" for none
    std::size_t line = 0;     // from 1, 0 for the file as a whole
    std::size_t column = 0;   // from 1, 0 for the line as a whole
    std::string message;
    std::string fix;          // what to do instead, "" where the message says it
};

// What one check found, and the lines that say how it went (the settings, the counts),
// which --verbose shows beside the findings.
class Findings {
public:
    void add(Finding finding);
    void error(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix = {});
    void warning(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix = {});
    void note(FindingCode code, std::string file, std::size_t line, std::string message, std::string fix = {});
    void detail(std::string line);
    // Names a file in the order the check reads it, which orders the findings of a severity.
    void file(const std::string& name);

    // Errors first, then warnings, then notes; each in the order of file and line, and of
    // finding within a line.
    std::vector<Finding> ordered() const;
    std::size_t count(Severity severity) const;
    const std::vector<std::string>& details() const { return details_; }

private:
    std::vector<Finding> findings_;
    std::vector<std::string> files_;
    std::vector<std::string> details_;
};

}  // namespace instconf
