#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/check/makensis_defaults.h"
#include "instconf/check/nsis/nsis_context.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// The build's own options for makensis, as the checker was given them (UTF-8), in order:
// "-DNAME[=VALUE]", "-XCOMMAND" ("-X!addincludedir DIR", "-X!addplugindir DIR"),
// "-INPUTCHARSET" followed by its charset, "-NOCD", "-NOCONFIG". makensis takes them in any
// letter case.
struct NsisBuild {
    std::vector<std::string> options;
};

// The build's -D options, "NAME" or "NAME=VALUE" each.
std::vector<std::string> buildDefines(const NsisBuild& build);
// The build's -X commands, one a line, which makensis reads before the script.
std::string buildCommands(const NsisBuild& build);
// True when the build gives -NOCD: makensis then reads relative !include names from the
// folder it runs in, not the script's.
bool staysInFolder(const NsisBuild& build);

// The script that includes the one being filled, and its text.
struct NsisIncluder {
    WideString path;
    std::string text;
};

// Where a placeholder's value ends up once makensis has resolved the script's !define,
// !include and !if: the line of the resolved script, and its place there.
struct NsisLanding {
    std::size_t placeholder;  // its position in productPlaceholders
    NsisPlace place;
    std::size_t line;         // the resolved line (in NsisLandings::lines), the stand-ins in it (see standIn)
    std::size_t offset;       // of the stand-in, or the piece of it, in that line
    std::size_t useLine;      // the line of the judged script it was written on, 0 for another file's
    bool lastOnLine;          // nothing but the line's end follows the value
    // It came through a !searchreplace of "$$" by "$", which reads its escapes as it
    // compiles them: the value lands there as meantText makes it.
    bool derived = false;
    char following = 0;  // the byte after the value on its line, 0 at the line's end
};

struct NsisLandings {
    bool byMakensis = false;  // makensis resolved the script; else the checker followed it
    // makensis's first error line where it stops on the script as it is ("<stdin>" named as
    // the script); the checker then followed the script itself.
    std::string stop;
    // Where the values' words stop the preprocessor (a value with a space used outside quotes
    // in !define, !insertmacro, ${If} or !if): the line of the judged script, 0 for none,
    // and what stopped there.
    std::size_t splitLine = 0;
    bool splitInIncluder = false;  // the line is the includer's
    std::string splitReason;
    std::vector<NsisLanding> landings;
    std::vector<std::string> lines;  // the resolved lines that the landings are on, without the line tags
    MakensisDefaults defaults;       // of the makensis at hand, or those assumed without one
    // The installer's strings are UTF-16: the last "Unicode" or "Target" line says, else the default.
    bool unicode = false;
    bool unicodeSaid = false;  // a line of the script (or -X) decided it
    std::vector<std::string> included;  // the files that the script's taken branches include, as read
    std::vector<std::string> notRead;   // each file that an !include names and that was not read, and why
    std::string cutShort;               // why the checker's own reading stopped early, or ""
    std::string notRun;                 // why makensis did not run, or ""
    // makensis's first error line where it goes through the stand-ins but stops on the
    // script with the values themselves in place, or "".
    std::string valuesStop;
    std::size_t valuesStopLine = 0;  // the line of the judged script that makensis names there, 0 for none
    std::vector<std::size_t> skippedLines;  // the judged script's lines in branches not taken, ascending
    bool withinIncluder = false;        // the includer given !includes the script by its name
};

// The text that stands for placeholder i's value: letters and digits around the value's
// words and separators, so that a space splits and a dot parts it where it is used as the
// value would, while quotes, '$', '\', ';', '#' and line breaks, judged where the value
// lands, are left out.
std::string standIn(std::size_t placeholder, std::string_view value);
std::string standInStart(std::size_t placeholder);

// The landings of each placeholder whose value in values is not empty, in the script at
// scriptPath (text: its bytes): makensis -SAFEPPO resolves a copy in which each value's
// stand-in takes its placeholder's place, with the build's options (an !error of the script
// itself only warns there); where makensis is not on the PATH, or stops also without the
// values' words, !define (and defines built from defines), !undef, !include, !macro and the
// branches of !ifdef, !ifndef and !if that the defines select are followed here. With an
// includer, the script is judged in the place where the includer !includes it.
NsisLandings nsisLandings(std::string_view text, const std::vector<std::string>& values, const WideString& scriptPath,
                          const NsisBuild& build = {}, const std::optional<NsisIncluder>& includer = std::nullopt);

// The whole argument of line (tokens split as makensis splits them, quotes taken off) that
// holds offset, or "".
std::string argumentAt(std::string_view line, std::size_t offset);

// The text of every file that the script at scriptPath (text: its bytes) includes in the
// branches that the build's defines select, one after the other.
std::string includedText(std::string_view text, const WideString& scriptPath, const NsisBuild& build = {});

// Each stand-in in text put back as its value.
std::string withValues(std::string text, const std::vector<std::string>& values);

}  // namespace instconf
