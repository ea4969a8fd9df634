/*
 * Checks how makensis would read the values put into an NSIS script and writes the problems it
 * finds to a stream. reportNsisValues makes two passes: first over the places where the
 * placeholders stand in the script as written, then over the places where their values land once
 * it is resolved. Both feed one ProblemReport, so a problem told in the first pass is not repeated
 * in the second. The second pass also notes which landings read a $ in different ways, and the
 * last loop compares them.
 */
#include "instconf/check/nsis_values.h"

#include <algorithm>

#include "instconf/check/nsis_context.h"
#include "instconf/check/nsis_landings.h"

namespace instconf {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
           });
}

// True when the value holds a $ that is no escape ($\") and no define or language string
// (${NAME}, $(NAME)): one that makensis reads otherwise at compile time and at run time.
bool holdsDollar(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '$') continue;
        // A $ that ends the value gets '\0' as its next character, so it counts, as does the first
        // of two in $$.
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (next == '\\') {
            // With the loop's own ++i this passes over three characters: in $\$5 the second $
            // belongs to the escape and is not judged by itself.
            i += 2;
        } else if (next != '{' && next != '(') {
            return true;
        }
    }
    return false;
}

// The version commands take four numbers, each at least a digit after blanks and a sign,
// parted by dots; makensis stops at anything else (it takes what follows the fourth).
bool isVersionCommand(std::string_view command) {
    return equalsIgnoringCase(command, "VIProductVersion") || equalsIgnoringCase(command, "VIFileVersion");
}

bool isFourPartVersion(std::string_view version) {
    // Each round judges the front of version, then cuts it off together with its dot. "1.2.3"
    // leaves "2.3", then "3", where the third part finds no dot and fails.
    for (int part = 0; part < 4; ++part) {
        std::size_t at = 0;
        while (at < version.size() && (version[at] == ' ' || version[at] == '\t')) ++at;
        if (at < version.size() && (version[at] == '+' || version[at] == '-')) ++at;
        // An empty part fails here: "1..2.3" has a dot where the second part needs a digit, and
        // "1.2.3." has nothing left for the fourth.
        if (at == version.size() || version[at] < '0' || version[at] > '9') return false;
        const std::size_t dot = version.find('.');
        if (part < 3 && dot == std::string_view::npos) return false;
        version.remove_prefix(part < 3 ? dot + 1 : version.size());
    }
    return true;
}

// Reports each problem once per placeholder, at the line where the placeholder first occurs.
class ProblemReport {
public:
    ProblemReport(const std::string& name, std::ostream& out) : name_(name), out_(out) {}

    void add(const std::string& placeholder, std::size_t line, const std::string& where, const std::string& problem) {
        // The key leaves out the line and the place, so the same problem met elsewhere stays
        // untold and the first add decides which place is named.
        const std::string key = placeholder + "\n" + problem;
        if (std::find(told_.begin(), told_.end(), key) != told_.end()) return;
        told_.push_back(key);
        out_ << name_ << ":" << line << ": " << placeholder << " (" << where << "): " << problem << "\n";
    }
    bool any() const { return !told_.empty(); }

private:
    // Held by reference, like the stream: both must outlive the report.
    const std::string& name_;
    std::ostream& out_;
    std::vector<std::string> told_;
};

std::string quoting(const NsisPlace& place) { return place.quote != 0 ? "in a quoted string" : "outside quotes"; }

}  // namespace

bool reportNsisValues(const std::string& name, const WideString& path, std::string_view script,
                      const std::vector<Replacement>& replacements, std::ostream& out) {
    struct Occurrence {
        std::size_t offset;
        std::size_t replacement;
    };
    std::vector<Occurrence> occurrences;
    std::vector<bool> filled(replacements.size(), false);
    std::vector<std::size_t> firstLine(replacements.size(), 0);
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        const std::string& placeholder = replacements[r].placeholder;
        // An empty value is not judged: it gets no occurrence and stays false in filled, so no
        // landing is asked for it either.
        if (replacements[r].value.empty()) continue;
        for (std::size_t at = script.find(placeholder); at != std::string_view::npos;
             at = script.find(placeholder, at + placeholder.size())) {
            occurrences.push_back({at, r});
            filled[r] = true;
        }
    }
    // They were gathered placeholder by placeholder but are told in script order. The offsets are
    // copied after the sort, so that places[i] belongs to occurrences[i].
    std::sort(occurrences.begin(), occurrences.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.offset < b.offset; });
    std::vector<std::size_t> offsets;
    for (const Occurrence& occurrence : occurrences) offsets.push_back(occurrence.offset);
    const std::vector<NsisPlace> places = nsisPlaces(script, offsets);

    if (occurrences.empty()) return false;

    const NsisLandings landed = nsisLandings(script, filled, path);
    out << name << ": "
        << (landed.byMakensis ? "followed each value to where it lands with makensis -SAFEPPO"
                              : "followed each value through !define and !include to where it lands (makensis is "
                                "not on the PATH, or stopped)")
        << "\n";
    ProblemReport report(name, out);
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const Replacement& replacement = replacements[occurrences[i].replacement];
        // 0 stands for not yet set. The reports on landings use this line, since a landing's own
        // line belongs to the resolved script.
        if (firstLine[occurrences[i].replacement] == 0) firstLine[occurrences[i].replacement] = places[i].line;
        for (const std::string& problem : nsisValueProblems(replacement.value, places[i])) {
            report.add(replacement.placeholder, places[i].line, quoting(places[i]), problem);
        }
    }
    // Where a $ is read at compile time as it is (VIAddVersionKey, OutFile) and where at run time.
    std::vector<std::string> shownAsIs(replacements.size()), readAtRunTime(replacements.size());
    for (const NsisLanding& landing : landed.landings) {
        const NsisPlace& place = landing.place;
        if (place.comment) continue;
        // A landing counts placeholders by the product table, so replacements must be in that
        // table's order for this index to fit.
        const Replacement& replacement = replacements[landing.placeholder];
        const std::size_t line = firstLine[landing.placeholder];
        const std::string where = "where it lands in " + place.command + ", " + quoting(place);
        for (const std::string& problem : nsisValueProblems(replacement.value, place)) {
            report.add(replacement.placeholder, line, where, problem);
        }
        if (isVersionCommand(place.command)) {
            std::string argument = argumentAt(landing.line, landing.line.find(landingMarker(landing.placeholder)));
            for (std::size_t r = 0; r < replacements.size(); ++r) {
                const std::string marker = landingMarker(r);
                for (std::size_t at; (at = argument.find(marker)) != std::string::npos;) {
                    argument.replace(at, marker.size(), replacements[r].value);
                }
            }
            if (!isFourPartVersion(argument)) {
                report.add(replacement.placeholder, line, where,
                           place.command + " takes X.X.X.X, four numbers parted by dots: makensis stops at \"" +
                               argument + "\"");
            }
        } else if (takesDollarsAsTheyAre(place.command)) {
            // A later landing of this kind overwrites the name, so the message below shows the
            // last such command.
            shownAsIs[landing.placeholder] = place.command;
        } else if (!place.command.empty() && place.command.front() != '!') {
            // A directive that starts with !, such as !define, is not read at run time by the
            // installer, so it does not count here.
            readAtRunTime[landing.placeholder] = place.command;
        }
    }
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        // A clash needs both kinds of landing and a $ that they read differently; a value such as
        // ${NAME} passes.
        if (shownAsIs[r].empty() || readAtRunTime[r].empty() || !holdsDollar(replacements[r].value)) continue;
        report.add(replacements[r].placeholder, firstLine[r], "where it lands",
                   "it lands both in " + shownAsIs[r] + ", which takes a $ as it is and $$ as two, and in " +
                       readAtRunTime[r] +
                       ", where $$ is one $ and a lone $ starts a variable: no spelling of its $ reads the same in "
                       "both; use two defines, or leave the $ out");
    }
    return report.any();
}

}  // namespace instconf
