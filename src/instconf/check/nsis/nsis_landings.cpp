#include "instconf/check/nsis/nsis_landings.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "instconf/check/makensis.h"
#include "instconf/check/nsis/nsis_lexer.h"
#include "instconf/check/nsis/nsis_preprocessor.h"
#include "instconf/check/nsis/nsis_source.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

namespace fs = std::filesystem;

// Short, as makensis's time grows with a line's length; letters that no word of a script has.
constexpr std::string_view markerStart = "Jqx";
constexpr std::string_view startSuffix = "s";
constexpr std::string_view endSuffix = "e";

std::string standInEnd(std::size_t placeholder) {
    return std::string(markerStart) + std::to_string(placeholder) + std::string(endSuffix);
}

// The value's bytes that the preprocessor reads as they are; the others become '_'. A "$$"
// stays, so that a !searchreplace of "$$" by "$" shows in the stand-in (see derivedStandIn).
std::string shapeOf(std::string_view value) {
    // "$\t" is a tab as makensis splits a line; blanks at the ends would part the markers
    // from the value, and makensis drops them outside quotes.
    std::string tabbed(value);
    for (std::size_t at = tabbed.find("$\\t"); at != std::string::npos; at = tabbed.find("$\\t", at + 1)) {
        tabbed.replace(at, 3, "\t");
    }
    const std::size_t first = tabbed.find_first_not_of(" \t");
    std::string shape(first == std::string::npos ? std::string() : tabbed.substr(first, tabbed.find_last_not_of(" \t") + 1 - first));
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape.compare(i, 2, "$$") == 0 && (i + 2 == shape.size() || (shape[i + 2] != '{' && shape[i + 2] != '('))) {
            ++i;
        } else if (std::string_view("\"'`$\\;#\r\n").find(shape[i]) != std::string_view::npos) {
            shape[i] = '_';
        }
    }
    return shape;
}

// The stand-in as a !searchreplace of "$$" by "$" leaves it; empty when it has no "$$".
std::string derivedStandIn(const std::string& standIn) {
    std::string derived;
    for (std::size_t i = 0; i < standIn.size(); ++i) {
        derived += standIn[i];
        if (standIn.compare(i, 2, "$$") == 0) ++i;
    }
    return derived.size() == standIn.size() ? std::string() : derived;
}

// The script with each filled placeholder's stand-in in its place (shaped or, without the
// value's words, the plain start marker alone), and each line that does not go on in the
// next tagged with its number in a comment, which makensis prints with it; in the judged
// script only a line that holds a stand-in or a use of a define ("${"), where a value can
// land, as makensis's time grows with every byte. One pass.
std::string standInCopy(std::string_view text, const std::vector<std::string>& values, bool shaped,
                        std::string_view lineTag = scriptLineTag) {
    std::vector<std::string> standIns;
    for (std::size_t i = 0; i < values.size(); ++i) {
        standIns.push_back(values[i].empty() ? std::string() : shaped ? standIn(i, values[i]) : standInStart(i));
    }
    std::string copy;
    copy.reserve(text.size() + text.size() / 4);
    std::size_t line = 1;
    bool placed = lineTag != scriptLineTag;  // a stand-in since the last tag
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\n') {
            const std::size_t end = copy.size() - (!copy.empty() && copy.back() == '\r');
            // A backslash before blanks at the line's end joins the next line too.
            const std::size_t last = copy.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
            const bool joins = end != 0 && last != std::string::npos && last >= copy.rfind('\n', end - 1) + 1 &&
                               copy[last] == '\\';
            if (placed && !joins) {
                copy.insert(end, std::string(lineTag) + std::to_string(line));
                placed = lineTag != scriptLineTag;
            }
            copy += '\n';
            ++line;
            ++at;
            continue;
        }
        if (c == '$' && text.compare(at, 2, "${") == 0) placed = true;
        if (c == 'P') {
            bool replaced = false;
            for (std::size_t i = 0; i < values.size() && !replaced; ++i) {
                const std::string_view placeholder = productPlaceholders[i].placeholder;
                if (!standIns[i].empty() && text.substr(at, placeholder.size()) == placeholder) {
                    copy += standIns[i];
                    at += placeholder.size();
                    replaced = placed = true;
                }
            }
            if (replaced) continue;
        }
        copy += c;
        ++at;
    }
    return copy;
}

// Without the build's -D options an !error guard would stop the preprocessor.
std::string guarded(std::string copy) {
    for (std::size_t start = 0; start < copy.size();) {
        std::size_t end = copy.find('\n', start);
        end = end == std::string::npos ? copy.size() : end + 1;
        const std::size_t word = copy.find_first_not_of(" \t", start);
        if (word != std::string::npos && word + 6 <= end && asciiLower(std::string_view(copy).substr(word, 6)) == "!error" &&
            (word + 6 == copy.size() || std::string_view(" \t\r\n").find(copy[word + 6]) != std::string_view::npos)) {
            copy.replace(word, 6, "!warning");
            end += 2;
        }
        start = end;
    }
    return copy;
}

// makensis's first error line, and the line of the script it names ("<stdin>"), or 0.
struct Stop {
    std::string reason;
    std::size_t line = 0;
};

Stop stopOf(const std::string& errors, const std::string& scriptName) {
    Stop stop;
    for (std::size_t start = 0; start < errors.size();) {
        std::size_t end = std::min(errors.find('\n', start), errors.size());
        std::string line = errors.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        constexpr std::string_view stdinName = "\"<stdin>\"";
        const std::size_t named = line.find(stdinName);
        if (named != std::string::npos) {
            line.replace(named, stdinName.size(), "\"" + scriptName + "\"");
            constexpr std::string_view onLine = " on line ";
            const std::size_t number = line.find(onLine, named);
            if (number != std::string::npos) stop.line = std::strtoul(line.c_str() + number + onLine.size(), nullptr, 10);
        }
        if (stop.reason.empty()) stop.reason = line;
    }
    return stop;
}

// What a "Unicode true|false" or "Target CPU-unicode|CPU-ansi" line makes of the installer's
// strings (true: UTF-16), or nothing for another line.
std::optional<bool> makesUnicode(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || (line[first] != 'U' && line[first] != 'u' && line[first] != 'T' &&
                                            line[first] != 't')) {
        return std::nullopt;
    }
    const std::string command = asciiLower(nextNsisToken(line));
    const std::string argument = asciiLower(nextNsisToken(line));
    const auto endsIn = [&](std::string_view suffix) {
        return argument.size() > suffix.size() && argument.compare(argument.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (command == "unicode" && (argument == "true" || argument == "false")) return argument == "true";
    if (command == "target" && (endsIn("-unicode") || endsIn("-ansi"))) return endsIn("-unicode");
    return std::nullopt;
}

// The value of each of build's options that starts with prefix ("-D"), in any letter case.
std::vector<std::string> optionValues(const NsisBuild& build, std::string_view prefix) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < build.options.size(); ++i) {
        const std::string& option = build.options[i];
        if (equalsIgnoringCase(option, "-INPUTCHARSET")) ++i;  // its charset is no option
        else if (option.size() > prefix.size() && equalsIgnoringCase(option.substr(0, prefix.size()), prefix)) {
            values.push_back(option.substr(prefix.size()));
        }
    }
    return values;
}

// The offsets of the line of includer that !includes the file named fileName, or none.
std::optional<std::pair<std::size_t, std::size_t>> includeLine(std::string_view includer, const std::string& fileName) {
    for (std::size_t start = 0; start < includer.size();) {
        const std::size_t end = std::min(includer.find('\n', start), includer.size());
        std::string_view rest = includer.substr(start, end - start);
        if (asciiLower(nextNsisToken(rest)) == "!include") {
            std::string file = includedFileName(rest);
            std::replace(file.begin(), file.end(), '\\', '/');
            if (asciiLower(fs::u8path(file).filename().u8string()) == asciiLower(fileName)) return std::make_pair(start, end);
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::string standInStart(std::size_t placeholder) {
    return std::string(markerStart) + std::to_string(placeholder) + std::string(startSuffix);
}

std::string standIn(std::size_t placeholder, std::string_view value) {
    return standInStart(placeholder) + shapeOf(value) + standInEnd(placeholder);
}

std::string withValues(std::string text, const std::vector<std::string>& values) {
    std::string result;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(markerStart, at);
        result.append(text, at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) return result;
        std::size_t end = found + markerStart.size();
        std::size_t placeholder = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') placeholder = 10 * placeholder + (text[end++] - '0');
        at = end;
        if (placeholder >= values.size()) continue;
        const std::string whole = standIn(placeholder, values[placeholder]).substr(end - found);
        if (text.compare(end, startSuffix.size(), startSuffix) == 0 && text.compare(end, whole.size(), whole) == 0) {
            result += values[placeholder];
            at = end + whole.size();
        } else if (text.compare(end, startSuffix.size(), startSuffix) == 0) {
            at = end + startSuffix.size();  // a part of the value, the start alone: a piece split off
        } else if (text.compare(end, endSuffix.size(), endSuffix) == 0) {
            at = end + endSuffix.size();
        }
    }
}

namespace {

// The output of makensis on the copy without the values' words, each start marker there
// put back as its whole stand-in: a value is judged where it lands as itself, not as its
// first word (a VIProductVersion that makensis takes was held to be "").
std::string withWholeStandIns(const std::string& text, const std::vector<std::string>& values) {
    std::string whole = text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty()) continue;
        const std::string start = standInStart(i);
        std::string put;
        std::size_t from = 0;
        for (std::size_t at = whole.find(start); at != std::string::npos; at = whole.find(start, from)) {
            put.append(whole, from, at - from).append(standIn(i, values[i]));
            from = at + start.size();
        }
        if (from != 0) whole = put.append(whole, from, std::string::npos);
    }
    return whole;
}

// Where a relative !include name is looked for first; !addincludedir adds the others.
std::vector<fs::path> includeFolders(const WideString& scriptPath, const NsisBuild& build) {
    const fs::path folder = fs::path(scriptPath).parent_path();
    return {folder.empty() || staysInFolder(build) ? fs::path(".") : folder};
}


}  // namespace

std::vector<std::string> buildDefines(const NsisBuild& build) { return optionValues(build, "-D"); }

std::string buildCommands(const NsisBuild& build) {
    std::string commands;
    for (const std::string& command : optionValues(build, "-X")) commands += command + "\n";
    return commands;
}

bool staysInFolder(const NsisBuild& build) {
    return std::any_of(build.options.begin(), build.options.end(),
                       [](const std::string& option) { return equalsIgnoringCase(option, "-NOCD"); });
}

std::string includedText(std::string_view text, const WideString& scriptPath, const NsisBuild& build) {
    std::string included;
    for (const std::string& path :
         preprocessNsis(text, includeFolders(scriptPath, build), buildDefines(build), {}, buildCommands(build)).included) {
        std::string header, why;
        if (readNsisFile(fs::u8path(path).u16string(), header, why)) included.append(withoutByteOrderMark(header));
        included += '\n';
    }
    return included;
}

NsisLandings nsisLandings(std::string_view text, const std::vector<std::string>& values, const WideString& scriptPath,
                          const NsisBuild& build, const std::optional<NsisIncluder>& includer) {
    NsisLandings result;
    const WideString& mainPath = includer ? includer->path : scriptPath;
    const fs::path folder = fs::path(mainPath).parent_path();
    const std::string scriptName = fs::path(mainPath).filename().u8string();
    const auto place = includer ? includeLine(includer->text, fs::path(scriptPath).filename().u8string()) : std::nullopt;
    result.withinIncluder = place.has_value();
    // The copy that makensis reads: the script, or the includer with the script in its !include's place.
    std::string before, after;  // the includer's lines before and after its !include, tagged
    std::size_t includeNumber = 0, scriptLines = 0;
    if (place) {
        includeNumber = 1 + std::count(includer->text.begin(), includer->text.begin() + place->first, '\n');
        scriptLines = std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
        const std::string tagged = standInCopy(includer->text, {}, false, includerLineTag);
        std::size_t cut = 0, line = 1;
        for (; line < includeNumber; ++line) cut = tagged.find('\n', cut) + 1;
        before = tagged.substr(0, cut);
        const std::size_t next = tagged.find('\n', cut);
        after = next == std::string::npos ? std::string() : tagged.substr(next + 1);
    }
    const auto copyOf = [&](bool shapedValues) {
        std::string copy = standInCopy(place ? withoutByteOrderMark(text) : text, values, shapedValues);
        if (place) copy = before + copy + (copy.empty() || copy.back() == '\n' ? "" : "\n") + after;
        return guarded(std::move(copy));
    };
    std::string shaped = copyOf(true);
    PreprocessedScript followed =
        preprocessNsis(shaped, includeFolders(mainPath, build), buildDefines(build), values, buildCommands(build));
    result.included = std::move(followed.included);
    result.notRead = std::move(followed.notRead);
    result.cutShort = std::move(followed.cutShort);
    result.skippedLines = std::move(followed.skippedLines);
    std::sort(result.skippedLines.begin(), result.skippedLines.end());

    const std::vector<std::string>& options = build.options;
    const WideString makensisFolder = staysInFolder(build) ? WideString() : folder.u16string();
    // makensis would wait for ever on a pipe that it includes, or make the lines that cut
    // the reading short: it is not asked then.
    MakensisRun run;
    if (!result.notRead.empty()) {
        run.why = "makensis is not run: it would open " + result.notRead.front();
    } else if (!result.cutShort.empty()) {
        run.why = "makensis is not run: " + result.cutShort;
    } else {
        run = preprocessWithMakensis(shaped, makensisFolder, options);
    }
    if (run.ran) result.defaults = askMakensisDefaults();
    shaped = std::string();  // a large script's copy is not held beside makensis's output
    std::string resolved;
    bool askedWithValues = false;  // the stand-ins' words stopped makensis: do the values themselves?
    if (run.ran && !run.stopped) {
        result.byMakensis = true;
        resolved = std::move(run.output);
    } else if (run.ran) {
        // Without the values' words: does makensis stop because of them, or of the script?
        MakensisRun plain = preprocessWithMakensis(copyOf(false), makensisFolder, options);
        Stop stop = stopOf(run.errors, scriptName);
        stop.reason = withValues(stop.reason, values);  // makensis's words show the values, never their stand-ins
        if (plain.ran && !plain.stopped) {
            result.byMakensis = true;
            result.splitLine = stop.line;
            // The line of the includer's copy, in which the script takes its !include's place.
            if (place && stop.line >= includeNumber + scriptLines) {
                result.splitLine = stop.line - scriptLines + 1;
                result.splitInIncluder = true;
            } else if (place && stop.line >= includeNumber) {
                result.splitLine = stop.line - includeNumber + 1;
            } else if (place) {
                result.splitInIncluder = true;
            }
            result.splitReason = stop.reason;
            resolved = withWholeStandIns(plain.output, values);
            askedWithValues = true;
        } else {
            result.stop = stop.reason.empty() ? "it ended without a word" : stop.reason;
        }
    }
    // The stand-ins keep no quote and no backslash: with the values themselves, a quote
    // through a define of a define or a comment's backslash that swallows an !endif stops
    // makensis only then. Asked only where a value is not its own shape, and where the
    // checker's own reading opens no file that makensis would wait on.
    bool shapesAreValues = true;  // of the values that land in the text
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (shapeOf(values[i]) != values[i] && text.find(productPlaceholders[i].placeholder) != std::string::npos) {
            shapesAreValues = false;
        }
    }
    if (((run.ran && !run.stopped) || askedWithValues) && !shapesAreValues) {
        std::string filledText(place ? withoutByteOrderMark(text) : text);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string_view placeholder = productPlaceholders[i].placeholder;
            if (values[i].empty()) continue;
            for (std::size_t at = filledText.find(placeholder); at != std::string::npos;
                 at = filledText.find(placeholder, at + values[i].size())) {
                filledText.replace(at, placeholder.size(), values[i]);
            }
        }
        std::string filled = standInCopy(filledText, {}, false);
        if (place) filled = before + filled + (filled.empty() || filled.back() == '\n' ? "" : "\n") + after;
        filled = guarded(std::move(filled));
        const PreprocessedScript probe =
            preprocessNsis(filled, includeFolders(mainPath, build), buildDefines(build), values, buildCommands(build));
        if (probe.notRead.empty() && probe.cutShort.empty()) {
            const MakensisRun real = preprocessWithMakensis(filled, makensisFolder, options);
            if (real.ran && real.stopped && !askedWithValues) {
                const Stop stop = stopOf(real.errors, scriptName);
                result.valuesStop = stop.reason.empty() ? "it ended without a word" : stop.reason;
                if (!place) result.valuesStopLine = stop.line;
            } else if (real.ran && !real.stopped && askedWithValues) {
                // What stopped it was the stand-ins' shape, which the values do not have: a
                // comment that a value starts, a "$\t" that is a blank at an end.
                result.splitLine = 0;
                result.splitInIncluder = false;
                result.splitReason.clear();
            }
        }
    }
    if (!run.ran) result.notRun = run.why;
    if (!result.byMakensis) {
        resolved = std::move(followed.text);
        result.splitLine = followed.splitLine;
        result.splitInIncluder = followed.splitInIncluder;
        result.splitReason = std::move(followed.splitReason);
    }
    followed = {};

    // Each line of the resolved script, and its landings.
    std::set<std::string, std::less<>> seen;
    std::optional<bool> scriptUnicode;
    for (std::size_t start = 0; start < resolved.size();) {
        const std::size_t end = std::min(resolved.find('\n', start), resolved.size());
        std::string line = resolved.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t useLine = 0;
        if (const std::size_t tag = line.rfind(scriptLineTag); tag != std::string::npos) {
            useLine = std::strtoul(line.c_str() + tag + scriptLineTag.size(), nullptr, 10);
            line.erase(tag);
        } else if (const std::size_t outer = line.rfind(includerLineTag); outer != std::string::npos) {
            line.erase(outer);
        }
        std::vector<std::size_t> offsets, placeholders;
        std::vector<bool> last, derivedAt;
        std::vector<char> following;
        for (std::size_t at = line.find(markerStart); at != std::string::npos;) {
            std::size_t end = at + markerStart.size();
            std::size_t placeholder = 0;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') placeholder = 10 * placeholder + (line[end++] - '0');
            if (placeholder >= values.size()) {
                at = line.find(markerStart, end);
                continue;
            }
            // A whole stand-in is one landing, also as a !searchreplace of "$$" made it; a start or an
            // end alone is a piece split off.
            const std::string whole = standIn(placeholder, values[placeholder]);
            const std::string derived = derivedStandIn(whole);
            const bool isDerived = !derived.empty() && line.compare(at, derived.size(), derived) == 0;
            const std::size_t after = line.compare(at, whole.size(), whole) == 0 ? at + whole.size()
                                      : isDerived                                ? at + derived.size()
                                                                                 : line.find_first_of(" \t", end);
            offsets.push_back(at);
            placeholders.push_back(placeholder);
            derivedAt.push_back(isDerived);
            following.push_back(after < line.size() ? line[after] : '\0');
            last.push_back(after >= line.size() || line.find_first_not_of(" \t", after) == std::string::npos);
            at = after >= line.size() ? std::string::npos : line.find(markerStart, std::max(after, end));
        }
        if (const std::optional<bool> unicode = makesUnicode(line)) scriptUnicode = unicode;
        if (!offsets.empty()) {
            const std::size_t index = result.lines.size();
            bool kept = false;
            const std::vector<NsisPlace> places = nsisPlaces(line, offsets);
            for (std::size_t k = 0; k < offsets.size(); ++k) {
                // A landing like one before it says nothing new: a large script repeats its lines.
                const NsisPlace& p = places[k];
                std::string key = std::to_string(placeholders[k]) + p.quote + (p.comment ? 'c' : '-') +
                                  (p.wordStart ? 'w' : '-') + (last[k] ? 'l' : '-') + (derivedAt[k] ? 'd' : '-') +
                                  p.command;
                if (asciiLower(p.command) == "viproductversion" || asciiLower(p.command) == "vifileversion") key += "\n" + line;
                if (!seen.insert(std::move(key)).second) continue;
                result.landings.push_back({placeholders[k], p, index, offsets[k], useLine, last[k], derivedAt[k], following[k]});
                kept = true;
            }
            if (kept) result.lines.push_back(std::move(line));
        }
    }
    result.unicode = scriptUnicode.value_or(result.defaults.unicode);
    result.unicodeSaid = scriptUnicode.has_value();
    return result;
}

std::string argumentAt(std::string_view line, std::size_t offset) {
    std::string_view rest = line;
    while (!rest.empty()) {
        const std::size_t before = line.size() - rest.size();
        std::string token = nextNsisToken(rest);
        const std::size_t after = line.size() - rest.size();
        if (offset >= before && offset < after) return token;
        if (token.empty()) break;
    }
    return {};
}

}  // namespace instconf
