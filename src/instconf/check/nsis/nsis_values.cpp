/*
 * Judges what makensis would make of the values that replace the placeholders of an NSIS script,
 * and records its findings in the caller's Findings. The main function first collects where each
 * placeholder occurs, then has the script resolved into landings, the lines where the values end
 * up. It judges the values twice: where the placeholder is written, in file order, and where each
 * one lands. A last pass per value compares what its landings had in common, and the included
 * files are then searched for placeholders that stay. ProblemReport is shared by these judging
 * steps, so that a repeated problem is told once and its any() can settle the verdict at the end.
 */
#include "instconf/check/nsis/nsis_values.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "instconf/check/compiled_text.h"
#include "instconf/check/nsis/nsis_context.h"
#include "instconf/check/nsis/nsis_lexer.h"
#include "instconf/check/nsis/nsis_preprocessor.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// True when the value holds a $ that makensis reads otherwise at compile time and at run
// time: "$$", or a lone $ that starts a variable. One that starts none ("$Money") and an
// escape ("$\"") read the same in both, as do the script's defines and language strings.
bool holdsDollar(std::string_view value, const std::vector<std::string>& variables) {
    // Stops at the first $ that counts. "Cost $\"5" passes, as the escape is stepped over, while
    // "a$$b" returns true at its first $. A ${ or $( is passed by, being a define or a language
    // string.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '$') continue;
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        // Moving i by 2 puts it on the escaped character, and the loop's own step goes past that.
        // The length test comes first, so that a value ending in "$\" is not read beyond its end.
        if (next == '\\' && i + 2 < value.size() && std::string_view("\"'`tnr").find(value[i + 2]) != std::string_view::npos) {
            i += 2;
        } else if (next == '$' || (next != '{' && next != '(' && !variableAt(value.substr(i + 1), variables).empty())) {
            return true;
        }
    }
    return false;
}

// In UTF-8 every byte of a character beyond ASCII is 0x80 or more, so a look at single bytes is
// enough. Without the cast, a signed char would be negative there and the comparison would fail.
bool beyondAscii(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// makensis reads a line of at most this many characters (UTF-16 units), line end aside.
constexpr std::size_t makensisLineLimit = 16382;

// The UTF-16 units of UTF-8 text.
std::size_t unitsOf(std::string_view text) {
    // Counts the bytes that start a character and adds one more for a four-byte character. The
    // bytes C3 A9 make 1 unit, E2 82 AC make 1, and F0 9F 98 80 make 2.
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;  // beyond the BMP: a surrogate pair
    }
    return units;
}

// The commands whose argument goes to versionProblem. The checks on strings that the installer
// reads at run time leave them out through this same test, so both sides must agree on the list.
bool isVersionCommand(std::string_view command) {
    return equalsIgnoringCase(command, "VIProductVersion") || equalsIgnoringCase(command, "VIFileVersion");
}

// Reports each problem once per placeholder.
class ProblemReport {
public:
    // Keeps references to both arguments, so the name and the findings must outlive the report.
    ProblemReport(const std::string& name, Findings& found) : name_(name), found_(found) {}

    void add(FindingCode code, const std::string& placeholder, std::size_t line, const std::string& where,
             const std::string& problem) {
        // Neither the line nor the place is part of the key: the same problem met again elsewhere
        // stays untold, and the first call decides which line is shown. A problem whose text holds
        // a number, such as a line's length, counts as new when the number differs.
        const std::string key = placeholder + "\n" + problem;
        if (std::find(told_.begin(), told_.end(), key) != told_.end()) return;
        told_.push_back(key);
        found_.error(code, name_, line, placeholder + " (" + where + "): " + problem);
    }
    // Knows only of what went through add(). An error given straight to Findings must set the
    // verdict itself.
    bool any() const { return !told_.empty(); }

private:
    const std::string& name_;
    Findings& found_;
    std::vector<std::string> told_;
};

// The comment test comes first, so a place in a comment is called that whatever its quote says. A
// quote of 0 means that none is open.
std::string quoting(const NsisPlace& place) {
    return place.comment ? "in a comment" : place.quote != 0 ? "in a quoted string" : "outside quotes";
}

// True when the line after the one that ends at end is blank or a comment that does not go
// on itself: a backslash that joins it changes nothing.
bool joinsHarmlessly(std::string_view script, std::size_t end) {
    // The end may be anywhere on its line, as the search runs on to the line break. On the
    // script's last line there is nothing to join, which counts as harmless.
    const std::size_t start = script.find('\n', end);
    if (start == std::string_view::npos) return true;
    // When no further line break follows, the count comes out huge and substr cuts it to what is
    // left, so a last line without a line end is read whole.
    std::string_view next = script.substr(start + 1, script.find('\n', start + 1) - (start + 1));
    if (!next.empty() && next.back() == '\r') next.remove_suffix(1);
    const std::size_t first = next.find_first_not_of(" \t");
    if (first == std::string_view::npos) return true;
    // At least one character is known to be there, so back() is allowed. A comment that ends in a
    // backslash goes on to yet another line, and joining it would matter.
    return (next[first] == ';' || next[first] == '#') && next.back() != '\\';
}

// The variables that lines of text declare ("Var [/GLOBAL] NAME").
std::vector<std::string> declaredVariables(std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < text.size();) {
        // On the last line find gives npos, which min turns into the text's size. The start then
        // moves past the end and the loop is over.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!equalsIgnoringCase(nextNsisToken(line), "Var")) continue;
        // Each call takes the next token off the front of the line, so the order of calls matters:
        // "Var /GLOBAL count" gives "/GLOBAL" here and "count" on the second try.
        std::string name = nextNsisToken(line);
        if (equalsIgnoringCase(name, "/GLOBAL")) name = nextNsisToken(line);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// The text after each lone $ of value that starts no variable, which makensis keeps as it is.
std::vector<std::string> keptDollars(std::string_view value, const std::vector<std::string>& variables) {
    // Walks the value as holdsDollar does but gathers the opposite case, so a change to what
    // counts as an escape or a variable concerns both.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '$') continue;
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (next == '$' || next == '\\') {
            // Steps over the second $ of a pair, or over the backslash and the character after it,
            // so that neither is taken for a new start.
            i += next == '$' ? 1 : 2;
        } else if (next != '{' && next != '(' && variableAt(value.substr(i + 1), variables).empty()) {
            // A piece runs to the next blank or $, or to the value's end: "$5,00 or $Money" gives
            // "$5,00" and "$Money" if no variable is called so.
            const std::size_t end = value.find_first_of(" \t$", i + 1);
            kept.emplace_back(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        }
    }
    return kept;
}

// Counts lines from 1 and gives the line without its leading blanks and line end. A number beyond
// the last line gives "", so callers can test the result for empty.
std::string lineOf(std::string_view text, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t line = 1; line < number && start != std::string_view::npos; ++line) {
        start = text.find('\n', start);
        if (start != std::string_view::npos) ++start;
    }
    if (start == std::string_view::npos || start >= text.size()) return {};
    std::string_view line = text.substr(start, text.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    return std::string(first == std::string_view::npos ? std::string_view() : line.substr(first));
}

// The path is UTF-8, and u8path reads it as such. A path built from the plain string would go
// through the system's code page on Windows.
std::string fileName(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

// The placeholders that stay in the files the script includes, as instconf fills only the script.
bool reportIncluded(const std::string& name, const NsisLandings& landed, const std::vector<std::string>& extra,
                    Findings& found) {
    // Works on its own list: the files met while the script was resolved, then the extra ones. Its
    // errors go straight to the findings, and the result tells the caller that at least one
    // placeholder stays.
    bool stays = false;
    std::vector<std::string> files = landed.included;
    files.insert(files.end(), extra.begin(), extra.end());
    std::vector<std::string> seen;
    for (const std::string& path : files) {
        // A file included twice under one spelling is searched once, so its placeholders are not
        // reported again.
        if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
        seen.push_back(path);
        // A file that cannot be opened reads as empty text and so yields no finding here.
        std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Goes through the whole table of placeholders, not just those that have a value in this
        // run.
        for (const ProductPlaceholder& pair : productPlaceholders) {
            if (text.find(pair.placeholder) == std::string::npos) continue;
            found.error(FindingCode::staysInInclude, name, 0,
                        std::string(pair.placeholder) + " stays in " + fileName(path) + ": instconf fills only " +
                            fileName(name));
            stays = true;
        }
    }
    return stays;
}

// A Windows file name holds at most 255 characters, and Linux's at most 255 bytes.
std::string outFileNameProblem(const std::string& argument) {
    // Both kinds of slash part folders from the name, and only the last part is measured:
    // "out/setup.exe" is judged as "setup.exe". Without a slash the whole argument is the name.
    const std::size_t slash = argument.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    const std::size_t units = unitsOf(name);
    // Both limits must hold, as a name of letters beyond ASCII has more bytes than UTF-16 units.
    // Breaking either one is reported.
    if (units <= 255 && name.size() <= 255) return {};
    return "OutFile names the installer's file " + std::to_string(units) + " characters long, and a file name holds "
           "at most 255: makensis cannot write it (\"Can't open output file\")";
}

// Commands whose argument makensis reads as it compiles (a file, a name), not a string of the installer.
bool readAsItCompiles(std::string_view command) {
    // OutFile needs no entry, since the landings loop gives it a branch of its own before the
    // length check that calls this.
    for (const std::string_view compiled : {"File", "ReserveFile", "Icon", "UninstallIcon", "LicenseData",
                                            "LoadLanguageFile", "Var", "Function", "Unicode", "Target"}) {
        if (equalsIgnoringCase(command, compiled)) return true;
    }
    return false;
}

// A string of the installer holds NSIS_MAX_STRLEN characters, its closing zero among them:
// the installer keeps that many less one of a longer one, and cuts the rest off.
std::string runTimeLengthProblem(const std::string& command, const std::string& argument, const MakensisDefaults& defaults) {
    // An empty command is sorted out first, as front() needs a character. What remains are
    // commands whose argument becomes a string of the installer.
    if (command.empty() || command.front() == '!' || takesDollarsAsTheyAre(command) || isVersionCommand(command) ||
        readAsItCompiles(command)) {
        return {};
    }
    // Measures the text as meantText leaves it and not as it is spelled in the script, in UTF-16
    // units.
    const std::size_t length = unitsOf(encodeText(meantText(decodeText(argument))));
    // A length equal to the maximum is already too long, because the closing zero needs a place:
    // with 1024, a string of 1023 passes and one of 1024 is reported as cut to 1023.
    if (length < defaults.maxStringLength) return {};
    return "the string that it makes there is " + std::to_string(length) + " characters long, and the installer keeps " +
           std::to_string(defaults.maxStringLength - 1) + " (NSIS_MAX_STRLEN " + std::to_string(defaults.maxStringLength) +
           (defaults.asked ? " of this makensis" : ", assumed") + "): it cuts the rest off";
}

// The way to one spelling for both kinds of place: $$ in the document, and a define for
// the place that takes a $ as it is, in which a !searchreplace makes each $$ one $. It reads
// the value's escapes, so that a $\" there is a quote: the use goes in backquotes.
std::string derivationAdvice(std::string_view script, const std::string& placeholder, const std::string& command) {
    std::string name;  // the define that holds the placeholder, if the script has one
    // Ends at the first !define that holds the placeholder in its value, so a later one does not
    // change the advice.
    for (std::size_t start = 0; start < script.size() && name.empty();) {
        const std::size_t end = std::min(script.find('\n', start), script.size());
        std::string_view line = script.substr(start, end - start);
        start = end + 1;
        // The placeholder is looked for before the first token is taken, while the line is still
        // whole.
        if (line.find(placeholder) == std::string_view::npos || !equalsIgnoringCase(nextNsisToken(line), "!define")) continue;
        std::string word = nextNsisToken(line);
        while (!word.empty() && word.front() == '/') word = nextNsisToken(line);
        // A define with the placeholder inside its own name is passed over, as the advice needs a
        // name that can be written down. For !define APP "..." the advice speaks of APP_SHOWN and
        // ${APP}.
        if (word.find(placeholder) == std::string::npos) name = word;
    }
    const std::string define = name.empty() ? "NAME" : name;
    return "write each $ as $$ in the document, and give " + command + " a define in which each $$ is one $, " +
           (name.empty() ? "after !define NAME \"" + placeholder + "\": " : std::string()) + "!searchreplace " +
           define + "_SHOWN \"${" + define + "}\" \"$$\" \"$\", used there in backquotes as `${" + define +
           "_SHOWN}` (the !searchreplace reads each $\\\" as a quote)";
}

}  // namespace

std::string versionProblem(const std::string& version) {
    std::string_view rest = version;
    std::string kept;
    for (int part = 0; part < 4; ++part) {
        std::size_t at = 0;
        while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
        const std::size_t digits = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
        // The first three numbers need a dot right after them, so "1.2.3" fails at its third part,
        // where the text ends. The fourth may be followed by other text, which is judged after the
        // loop.
        if (at == digits || (part < 3 && (at == rest.size() || rest[at] != '.'))) {
            return "takes X.X.X.X, four numbers parted by dots: makensis stops at \"" + version + "\"";
        }
        const std::string number(rest.substr(digits, at - digits));
        // The length is tested first, so stoul sees five digits at most here and cannot overflow.
        if (number.size() > 5 || std::stoul(number) > 65535) {
            // 70000 is told as 4464, the rest after 65536. More than nine digits are not converted
            // at all, since they might not fit an unsigned long of 32 bits, where stoul would
            // throw.
            const unsigned long stored = number.size() > 9 ? 0 : std::stoul(number) % 65536;
            return "takes numbers from 0 to 65535: makensis stores " + number + " as " + std::to_string(stored) +
                   " in the version resource";
        }
        kept += (part == 0 ? "" : ".") + number;
        // After the fourth number there is no dot to take off, so whatever follows it stays in
        // rest for the check below.
        rest.remove_prefix(part < 3 ? at + 1 : at);
    }
    // Blanks at the end are accepted without a word.
    if (rest.find_first_not_of(" \t") != std::string_view::npos) {
        return "takes four numbers: makensis stores " + kept + " and drops \"" + std::string(rest) + "\"";
    }
    return {};
}

NsisVerdict reportNsisValues(const std::string& name, const WideString& path, std::string_view script,
                             const std::vector<Replacement>& replacements, const NsisBuild& build,
                             const std::optional<NsisIncluder>& includer, Findings& found) {
    NsisVerdict verdict;
    // The replacement is an index into replacements, and values, firstLine and the later per-value
    // lists use the same numbering. A landing's placeholder number is used as that index too, so
    // the replacements must keep the table's order.
    struct Occurrence {
        std::size_t offset;
        std::size_t replacement;
    };
    std::vector<Occurrence> occurrences;
    // Stays "" for a placeholder that does not occur in the script or has no value to put in.
    std::vector<std::string> values(replacements.size());
    // Zero means not met yet, which works because lines count from 1.
    std::vector<std::size_t> firstLine(replacements.size(), 0);
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        const std::string& placeholder = replacements[r].placeholder;
        if (replacements[r].value.empty()) continue;
        // Goes on behind the placeholder just found. The placeholder must not be empty, or the
        // search would stay where it is for ever.
        for (std::size_t at = script.find(placeholder); at != std::string_view::npos;
             at = script.find(placeholder, at + placeholder.size())) {
            occurrences.push_back({at, r});
            values[r] = replacements[r].value;
        }
    }
    // With nothing to fill there is nothing to judge, and the function returns before it resolves
    // the script or opens an include.
    if (occurrences.empty()) return verdict;
    // They were gathered one replacement after another, but the walk below measures one line at a
    // time and needs them in file order. The offsets are copied after the sort, so that position i
    // means the same occurrence in both lists.
    std::sort(occurrences.begin(), occurrences.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.offset < b.offset; });
    std::vector<std::size_t> offsets;
    for (const Occurrence& occurrence : occurrences) offsets.push_back(occurrence.offset);
    const NsisLandings landed = nsisLandings(script, values, path, build, includer);
    found.detail(name + ": " +
                 (landed.byMakensis ? "followed each value to where it lands with makensis -SAFEPPO"
                                    : "followed each value through !define, !include and !if to where it lands (" +
                                          (landed.stop.empty() ? landed.notRun : "makensis -SAFEPPO stops: " + landed.stop) +
                                          ")") +
                 "; " + describeDefaults(landed.defaults));
    // Only a note, as this stop is not laid to the values and leaves the verdict alone. The next
    // one, met with the values in place, breaks the build.
    if (!landed.stop.empty()) {
        found.note(FindingCode::makensisStops, name, 0,
                   "makensis -SAFEPPO stops: " + landed.stop + "; the checker followed the script itself");
    }
    if (!landed.valuesStop.empty()) {
        // This error bypasses ProblemReport, so the verdict is set by hand, as with the next two
        // and the split further down.
        found.error(FindingCode::valuesStopMakensis, name, landed.valuesStopLine,
                    "with the values in place, makensis -SAFEPPO stops: " + landed.valuesStop);
        verdict.breaksBuild = true;
    }
    for (const std::string& notRead : landed.notRead) {
        found.error(FindingCode::includeNotRead, name, 0,
                    "!include " + notRead + ": makensis would stop there or wait for ever");
        verdict.breaksBuild = true;
    }
    if (!landed.cutShort.empty()) {
        found.error(FindingCode::readingCutShort, name, 0,
                    "its reading stops early: " + landed.cutShort +
                        ": what follows is not judged, and makensis would take as long or longer");
        verdict.breaksBuild = true;
    }
    const std::string judgedIn = includer ? encodeText(includer->path) : name;
    if (includer && !landed.withinIncluder) {
        found.note(FindingCode::judgedAlone, judgedIn, 0,
                   "does not !include " + name + " by its name: " + name + " was judged alone");
    } else if (!includer && name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".nsh")) {
        found.note(FindingCode::judgedAlone, name, 0, "judged alone, as makensis reads it by itself",
                   "where a script includes it, judge it there with --in SCRIPT");
    }
    // The placeholders that land somewhere, which a !define's loss can reach.
    std::vector<bool> used(replacements.size(), false);
    // Must be complete before the walk over the places, which asks it whether a !define's value
    // reaches a command of the installer. Landings in comments and in lines that start with ! do
    // not count.
    for (const NsisLanding& landing : landed.landings) {
        if (!landing.place.comment && !landing.place.command.empty() && landing.place.command.front() != '!') {
            used[landing.placeholder] = true;
        }
    }
    ProblemReport report(name, found);
    // Decides which $name is read as a variable. The including script's declarations are added,
    // since the judged script can use them as well.
    std::vector<std::string> variables = declaredVariables(script);
    if (includer) {
        const std::vector<std::string> outer = declaredVariables(includer->text);
        variables.insert(variables.end(), outer.begin(), outer.end());
    }
    // The line of the latest occurrence, and how long it grows once filled.
    std::size_t lineNumber = 0, lineEnd = 0, filledUnits = 0;
    // Judges the line that the walk is leaving, when all its placeholders have been counted, so it
    // is called at each change of line and once more after the walk. The last placeholder on the
    // line gets the blame.
    const auto judgeLength = [&](std::size_t r) {
        // Line number 0 means that no line has been entered yet, as on the very first call.
        if (lineNumber == 0 || filledUnits <= makensisLineLimit) return;
        report.add(FindingCode::lineTooLong, replacements[r].placeholder, lineNumber, "its line",
                   "the filled line is " + std::to_string(filledUnits) + " characters long, and makensis reads at "
                   "most " + std::to_string(makensisLineLimit) + ": it stops with \"Line too long\"");
    };
    std::size_t lastReplacement = 0;
    forEachNsisPlace(script, offsets, [&](std::size_t i, const NsisPlace& place) {
        const std::size_t r = occurrences[i].replacement;
        // Noted before branches that are not taken are left out, so each placeholder that occurs
        // has a line to report.
        if (firstLine[r] == 0) firstLine[r] = place.line;
        // An occurrence at or past the end of the current line opens a new one. This relies on the
        // offsets rising.
        if (occurrences[i].offset >= lineEnd) {
            judgeLength(lastReplacement);
            const std::size_t before = script.rfind('\n', occurrences[i].offset);
            const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
            lineEnd = std::min(script.find('\n', occurrences[i].offset), script.size());
            const bool crlf = lineEnd > start && script[lineEnd - 1] == '\r';
            lineNumber = place.line;
            // Starts from the unfilled line, less the \r of a Windows line end, which the flag
            // takes off as 1 or 0.
            filledUnits = unitsOf(script.substr(start, lineEnd - start - crlf));
        }
        // Adds before it subtracts, so the unsigned count does not dip below zero. A line of 40
        // units whose placeholder of 12 gets a value of 30 becomes 58, and a second placeholder on
        // it is counted on top.
        filledUnits = filledUnits + unitsOf(values[r]) - replacements[r].placeholder.size();
        // Set before the early return below, so that a long line in a skipped branch is still
        // blamed on its own placeholder. The search there is binary and needs skippedLines in
        // rising order.
        lastReplacement = r;
        // A placeholder in a branch that the build does not take lands nowhere.
        if (std::binary_search(landed.skippedLines.begin(), landed.skippedLines.end(), place.line)) return;
        const std::size_t end = occurrences[i].offset + replacements[r].placeholder.size();
        const std::size_t afterBlanks = std::min(script.find_first_not_of(" \t", end), script.size());
        // True when just blanks part the placeholder from the line's end and the next line has
        // content that a joining backslash would swallow.
        const bool lastOnLine =
            (afterBlanks == script.size() || script[afterBlanks] == '\n' || script.compare(afterBlanks, 2, "\r\n") == 0) &&
            !joinsHarmlessly(script, end);
        // The character right after the value, or '\0' at the end of the line or script, as a
        // value's last character may combine with it.
        const char following = end < script.size() && script[end] != '\r' && script[end] != '\n' ? script[end] : '\0';
        // What an unquoted !define makes of a value counts where a use shows it; makensis (asked
        // with the values in place) says whether the line itself stops it, and a line break or
        // a backslash reaches other lines.
        const bool unusedDefine = place.quote == 0 && equalsIgnoringCase(place.command, "!define") && !used[r] &&
                                  landed.byMakensis;
        for (const std::string& problem : nsisValueProblems(values[r], place, lastOnLine, variables, following)) {
            // Recognises the kind of problem by its wording, so these phrases must stay the same
            // as in the texts that nsisValueProblems returns.
            const bool otherLines = problem.find("line break") != std::string::npos ||
                                    problem.find("joins the next line") != std::string::npos;
            if (!unusedDefine || otherLines) {
                report.add(FindingCode::valueReadOtherwise, replacements[r].placeholder, place.line, quoting(place), problem);
            }
        }
        const std::string_view value = values[r];
        // For example, " 1.0" in an unquoted !define reaches its uses as "1.0". It is reported
        // just when such a use exists.
        const bool endBlanks = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
        if (endBlanks && place.quote == 0 && !place.comment && equalsIgnoringCase(place.command, "!define") && used[r]) {
            report.add(FindingCode::valueReadOtherwise, replacements[r].placeholder, place.line, quoting(place),
                       "the !define drops the blanks at the value's ends, and its uses show it without them: put the "
                       "placeholder in quotes");
        }
    });
    // No later occurrence follows to trigger this for the last line.
    judgeLength(lastReplacement);
    // Both lists are done with: the steps below work from the landings, the values and firstLine.
    offsets = {};
    occurrences = {};
    if (!landed.splitReason.empty()) {
        const bool outer = includer && landed.splitInIncluder;
        const std::string use = landed.splitLine != 0 ? lineOf(outer ? includer->text : script, landed.splitLine) : "";
        // Takes the last define on the line for the hint: a use that ends in ${VER} gives "${VER}"
        // in quotes. Without one, the hint falls back to ${NAME}.
        const std::size_t define = use.rfind("${");
        const std::string quoted =
            define == std::string::npos ? "\"${NAME}\"" : "\"" + use.substr(define, use.find('}', define) + 1 - define) + "\"";
        found.error(FindingCode::splitOutsideQuotes, outer ? judgedIn : name, landed.splitLine,
                    (use.empty() ? std::string() : use + ": ") +
                        "a value with a space is used there outside quotes, which stops makensis (" +
                        landed.splitReason + ")",
                    "put the use in quotes there, " + quoted + ", not the !define");
        verdict.breaksBuild = true;
    }
    std::vector<std::string> notes;  // told once each
    // Where a $ is read at compile time as it is (VIAddVersionKey, OutFile) and where at run time.
    std::vector<std::string> shownAsIs(replacements.size()), readAtRunTime(replacements.size());
    const bool unicode = landed.unicode;
    std::vector<bool> landsInText(replacements.size(), false);  // in a string the installer shows
    // Where a value also lands at run time, its $$ stays: the advice for both places says so below.
    std::vector<bool> alsoAtRunTime(replacements.size(), false);
    // A pass of its own ahead of the judging one, because a landing early in the list may have to
    // know of a run-time landing that comes later.
    for (const NsisLanding& landing : landed.landings) {
        const std::string& command = landing.place.command;
        if (!landing.place.comment && !command.empty() && command.front() != '!' && !takesDollarsAsTheyAre(command) &&
            !isVersionCommand(command)) {
            alsoAtRunTime[landing.placeholder] = true;
        }
    }
    for (const NsisLanding& landing : landed.landings) {
        const NsisPlace& place = landing.place;
        if (place.comment) continue;
        const std::size_t r = landing.placeholder;
        const Replacement& replacement = replacements[r];
        // The line of the use is more telling, but it is taken only when it is known and the
        // script is judged by itself. Otherwise the placeholder's first line stands in.
        const std::size_t line = landing.useLine != 0 && !includer ? landing.useLine : firstLine[r];
        const std::string where = "where it lands in " + place.command + ", " + quoting(place);
        // A derived value has had its escapes read on the way, so it is judged in that form and
        // not as it was filled in.
        const std::string landedValue = landing.derived ? encodeText(meantText(decodeText(values[r]))) : values[r];
        for (const std::string& problem :
             nsisValueProblems(landedValue, place, landing.lastOnLine, variables, landing.following)) {
            // Another match by wording that must follow the text of nsisValueProblems. The doubled
            // dollar is left out here for a value that also lands at run time, where the $$ has to
            // stay.
            const bool doubledThere = problem.find(" shows $$ as two dollar signs") != std::string::npos;
            if (!(doubledThere && alsoAtRunTime[r])) {
                report.add(FindingCode::valueReadOtherwise, replacement.placeholder, line, where, problem);
            }
        }
        // The version resource holds its strings in UTF-16 also in an ANSI installer.
        if (!place.command.empty() && place.command.front() != '!' && !equalsIgnoringCase(place.command, "VIAddVersionKey")) {
            landsInText[r] = true;
        }
        const std::string argument = withValues(argumentAt(landed.lines[landing.line], landing.offset), values);
        if (isVersionCommand(place.command)) {
            const std::string problem = versionProblem(argument);
            if (!problem.empty()) {
                report.add(FindingCode::versionForm, replacement.placeholder, line, where, place.command + " " + problem);
            }
        } else if (equalsIgnoringCase(place.command, "OutFile")) {
            const std::string problem = outFileNameProblem(argument);
            if (!problem.empty()) report.add(FindingCode::valueReadOtherwise, replacement.placeholder, line, where, problem);
        } else if (const std::string problem = runTimeLengthProblem(place.command, argument, landed.defaults);
                   !problem.empty()) {
            report.add(FindingCode::stringTooLong, replacement.placeholder, line, where, problem);
        }
        if (takesDollarsAsTheyAre(place.command)) {
            // A derived landing is left out, as it may already have its $$ turned into $ and needs
            // no advice to do so.
            if (!landing.derived) shownAsIs[r] = place.command;
        } else if (!isVersionCommand(place.command) && !place.command.empty() && place.command.front() != '!') {
            readAtRunTime[r] = place.command;
            for (const std::string& dollar : keptDollars(landedValue, variables)) {
                const std::string note = "makensis keeps \"" + dollar + "\" as it is, as it starts no variable, "
                                         "and warns: unknown variable/constant \"" + dollar.substr(1) +
                                         "\" detected, ignoring (6000)";
                // The note names the piece of text but no placeholder, so two values with the same
                // piece give one warning. A warning does not touch the verdict.
                if (std::find(notes.begin(), notes.end(), note) != notes.end()) continue;
                notes.push_back(note);
                found.warning(FindingCode::keptDollar, name, line,
                              replacement.placeholder + " (" + where + "): " + note);
            }
        }
    }
    // Needs the landings loop to be finished, since both checks ask about all the places of a
    // value together.
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        if (!shownAsIs[r].empty() && !readAtRunTime[r].empty() && holdsDollar(values[r], variables)) {
            report.add(FindingCode::dollarInBothKinds, replacements[r].placeholder, firstLine[r], "where it lands",
                       "it lands both in " + shownAsIs[r] + ", which takes a $ as it is and $$ as two, and in " +
                           readAtRunTime[r] + ", where $$ is one $ and a lone $ starts a variable: " +
                           derivationAdvice(script, replacements[r].placeholder, shownAsIs[r]));
        }
        // Takes three things at once: an ANSI installer, a landing in its text, and a character
        // beyond ASCII. A value that lands just in VIAddVersionKey does not count.
        if (!unicode && landsInText[r] && beyondAscii(values[r])) {
            // Tells apart what the script says, what this makensis answered and what is assumed of
            // NSIS, so that the reader knows where the ANSI comes from.
            const std::string why = landed.unicodeSaid ? "the script says Unicode false"
                                    : landed.defaults.asked ? "no \"Unicode true\", and this makensis builds ANSI by default"
                                                            : "no \"Unicode true\", and NSIS builds ANSI by default";
            report.add(FindingCode::ansiInstaller, replacements[r].placeholder, firstLine[r], "where it lands",
                       "the installer is ANSI (" + why + "), and it shows the value's characters beyond ASCII as "
                       "others or as '?': put Unicode true at the script's top");
        }
    }
    // Stands after the last add(), and keeps what the direct errors above have already set.
    verdict.breaksBuild = verdict.breaksBuild || report.any();
    std::vector<std::string> extra;
    if (includer && landed.withinIncluder) {
        // Opened just to see whether the file can be read. The including script is then searched
        // like an included file, as its placeholders are not filled either.
        std::ifstream probe(std::filesystem::path(includer->path), std::ios::binary);
        if (probe) extra.push_back(std::filesystem::path(includer->path).u8string());
    }
    // Kept apart from breaksBuild: a placeholder that stays in another file is an error in the
    // findings but does not set that flag.
    verdict.leftUndone = reportIncluded(name, landed, extra, found);
    return verdict;
}

}  // namespace instconf
