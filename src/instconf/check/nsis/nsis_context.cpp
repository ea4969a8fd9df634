#include "instconf/check/nsis/nsis_context.h"

#include <algorithm>

#include "instconf/check/compiled_text.h"
#include "instconf/check/nsis/nsis_lexer.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// makensis's reading of a script, a byte at a time: quotes open at the start of a word,
// "$\" and "$$" are escapes inside them, a comment runs to the line's end, and a line
// ending in a backslash goes on in the next.
class NsisReader {
public:
    explicit NsisReader(std::string_view script) : script_(script) {}

    // Reads up to offset (not below the last one) and gives its place.
    NsisPlace placeOf(std::size_t offset) {
        while (at_ < offset && at_ < script_.size()) step();
        NsisPlace place = place_;
        place.command = wordAt(lineStart_);
        place.wordStart = wordStart_ && place.quote == 0 && !place.comment;
        place.blockComment = blockComment_;
        return place;
    }

private:
    void step() {
        const char c = script_[at_];
        const char next = at_ + 1 < script_.size() ? script_[at_ + 1] : '\0';
        if (c == '\n') {
            ++place_.line;
            const bool continued = continues_;
            continues_ = false;
            ++at_;
            if (continued) return;
            if (!blockComment_) {
                place_.quote = 0;
                place_.comment = false;
            }
            lineStart_ = at_;
            wordStart_ = true;
            return;
        }
        if (continuesAt(at_)) {
            continues_ = true;
            ++at_;
            return;
        }
        if (c != '\r') continues_ = false;
        if (blockComment_) {
            if (c == '*' && next == '/') {
                blockComment_ = false;
                place_.comment = false;
                at_ += 2;
                return;
            }
        } else if (place_.comment) {
        } else if (place_.quote != 0) {
            // "$\" before a line's end is no escape: the backslash joins the next line.
            if (startsNsisEscape(script_, at_) && !continuesAt(at_ + 1)) {
                at_ += 3;
                return;
            }
            if (c == place_.quote) place_.quote = 0;
        } else if (wordStart_ && (c == ';' || c == '#')) {
            place_.comment = true;
        } else if (wordStart_ && c == '/' && next == '*') {
            blockComment_ = true;
            place_.comment = true;
        } else if (wordStart_ && isQuote(c)) {
            place_.quote = c;
        }
        wordStart_ = isBlank(c);
        ++at_;
    }

    // True when the byte at is a backslash that ends its line, which goes on in the next.
    bool continuesAt(std::size_t at) const {
        if (at >= script_.size() || script_[at] != '\\') return false;
        return script_.substr(at + 1, 1) == "\n" || script_.substr(at + 1, 2) == "\r\n";
    }

    // The first word from start on, after blanks and a comment "/* */" before it.
    std::string wordAt(std::size_t start) const {
        while (start < script_.size() && isBlank(script_[start])) ++start;
        if (script_.substr(start, 2) == "/*") {
            const std::size_t end = script_.find("*/", start + 2);
            if (end != std::string_view::npos) return wordAt(end + 2);
        }
        std::size_t end = start;
        while (end < script_.size() && !isBlank(script_[end]) && script_[end] != '\r' && script_[end] != '\n') ++end;
        return std::string(script_.substr(start, end - start));
    }

    std::string_view script_;
    std::size_t at_ = 0;
    std::size_t lineStart_ = 0;
    bool wordStart_ = true;
    bool continues_ = false;
    bool blockComment_ = false;
    NsisPlace place_;
};

// True when each line that a line break in value starts is blank, a comment, or goes on a
// comment that ends in a backslash: in a comment, the break then makes no script of it.
bool onlyCommentsAfterBreaks(std::string_view value) {
    bool inComment = true;  // the value starts in one
    std::size_t start = 0;
    for (std::size_t end; (end = value.find_first_of("\r\n", start)) != std::string_view::npos;) {
        const bool goesOn = inComment && end > start && value[end - 1] == '\\';
        start = end + 1;
        if (value[end] == '\r' && value.substr(start, 1) == "\n") ++start;
        std::string_view line = value.substr(start, value.find_first_of("\r\n", start) - start);
        const std::size_t first = line.find_first_not_of(" \t");
        inComment = goesOn || first == std::string_view::npos || line[first] == ';' || line[first] == '#';
        if (!inComment) return false;
    }
    return true;
}

// True when the value's last line is a comment, which the rest of the script's line goes on.
bool endsInAComment(std::string_view value) {
    const std::size_t start = value.find_last_of("\r\n");
    const std::string_view line = start == std::string_view::npos ? value : value.substr(start + 1);
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

std::string quoteName(char quote) {
    return quote == '"' ? "a \"" : quote == '\'' ? "a '" : "a `";
}

}  // namespace

std::vector<NsisPlace> nsisPlaces(std::string_view script, const std::vector<std::size_t>& offsets) {
    std::vector<NsisPlace> places;
    forEachNsisPlace(script, offsets, [&](std::size_t, const NsisPlace& place) { places.push_back(place); });
    return places;
}

void forEachNsisPlace(std::string_view script, const std::vector<std::size_t>& offsets,
                      const std::function<void(std::size_t, const NsisPlace&)>& visit) {
    NsisReader reader(script);
    for (std::size_t i = 0; i < offsets.size(); ++i) visit(i, reader.placeOf(offsets[i]));
}

std::string variableAt(std::string_view afterDollar, const std::vector<std::string>& variables) {
    static constexpr std::string_view builtIn[] = {
        "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9",
        "INSTDIR", "OUTDIR", "CMDLINE", "LANGUAGE", "PROGRAMFILES", "PROGRAMFILES32", "PROGRAMFILES64",
        "COMMONFILES", "COMMONFILES32", "COMMONFILES64", "DESKTOP", "EXEDIR", "EXEFILE", "EXEPATH", "WINDIR",
        "SYSDIR", "TEMP", "STARTMENU", "SMPROGRAMS", "SMSTARTUP", "QUICKLAUNCH", "DOCUMENTS", "SENDTO", "RECENT",
        "FAVORITES", "MUSIC", "PICTURES", "VIDEOS", "NETHOOD", "FONTS", "TEMPLATES", "APPDATA", "LOCALAPPDATA",
        "PRINTHOOD", "INTERNET_CACHE", "COOKIES", "HISTORY", "PROFILE", "ADMINTOOLS", "RESOURCES",
        "RESOURCES_LOCALIZED", "CDBURN_AREA", "HWNDPARENT", "PLUGINSDIR", "USERTEMPLATES", "USERLOCALAPPDATA"};
    std::string longest;
    const auto consider = [&](std::string_view name) {
        if (name.size() > longest.size() && name.size() <= afterDollar.size() &&
            equalsIgnoringCase(afterDollar.substr(0, name.size()), name)) {
            longest = std::string(name);
        }
    };
    for (const std::string_view name : builtIn) consider(name);
    for (const std::string& name : variables) consider(name);
    return longest;
}

std::vector<std::string> nsisValueProblems(std::string_view value, const NsisPlace& place, bool lastOnLine,
                                           const std::vector<std::string>& variables, char following) {
    std::vector<std::string> problems;
    // makensis joins the next line to one that ends in a backslash and blanks.
    const std::size_t last = value.find_last_not_of(" \t");
    if (lastOnLine && place.quote == 0 && last != std::string_view::npos && value[last] == '\\') {
        problems.push_back(std::string("the value ends in \\ at the end of ") + (place.comment ? "a comment" : "the line") +
                           ", which joins the next line to this one: put something after the placeholder there");
    }
    if (place.comment && !place.blockComment && !onlyCommentsAfterBreaks(value)) {
        problems.push_back("a line break in the value ends the comment, and makensis reads the rest of the value as "
                           "script: write it as $\\r$\\n, or keep the placeholder out of the comment");
    }
    if (place.comment) return problems;
    if (place.wordStart && !value.empty()) {
        if (value.front() == ';' || value.front() == '#' || value.substr(0, 2) == "/*") {
            problems.push_back("the value starts with " + std::string(value.substr(0, value.front() == '/' ? 2 : 1)) +
                               ", which starts a comment there, and the rest of the line is lost: put the "
                               "placeholder in quotes");
        } else if (isQuote(value.front())) {
            problems.push_back("the value starts with " + quoteName(value.front()).substr(2) +
                               ", which starts a quoted string there: put the placeholder in quotes of another kind");
        }
    }
    // A define's $ is read where the define is used, which decides.
    const bool literalDollars = takesDollarsAsTheyAre(place.command);
    const bool dollarsDecidedLater = equalsIgnoringCase(place.command, "!define");
    bool endsString = false, breaksLine = false, loneDollar = false, doubleDollar = false, blank = false;
    bool escapesEnd = false, tab = false, endBlank = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        // "$\" escapes only these; before another byte, and before a line break, the $ is one.
        const bool escape = next == '\\' && (i + 2 == value.size() || std::string_view("\"'`tnr").find(value[i + 2]) != std::string_view::npos);
        if (c == '$' && escape) {
            escapesEnd = i + 2 == value.size();  // "$\" then the script's closing quote
            tab = tab || (place.quote == 0 && value.substr(i + 2, 1) == "t");  // a tab as makensis splits the line
            i += 2;  // an escape: $\" $\n $\t ...
        } else if (c == '$' && next == '$') {
            doubleDollar = true;
            if (!startsNsisEscape(value, i + 1)) ++i;  // in "$$\"" makensis reads "$\"" as the escape
        } else if (c == '$') {
            // "${NAME}" and "$(NAME)" are the script's own defines and language strings.
            // Another $ starts no variable, and makensis keeps it as its text (warning 6000).
            loneDollar = loneDollar || (next != '{' && next != '(' && !variableAt(value.substr(i + 1), variables).empty());
        } else if (c == '\n' || c == '\r') {
            breaksLine = true;
        } else if (place.quote != 0 ? c == place.quote : isBlank(c)) {
            // Blanks at the value's ends only part it from the words around, as one would.
            const bool atAnEnd = value.find_first_not_of(" \t") > i || value.find_last_not_of(" \t") < i;
            if (place.quote != 0) {
                endsString = true;
            } else if (atAnEnd) {
                endBlank = true;
            } else {
                blank = true;
            }
        }
    }
    if (endsString) {
        problems.push_back(quoteName(place.quote) + " in the value ends the NSIS string early: write it as $\\" +
                           place.quote + " in the document");
    }
    if (escapesEnd && place.quote != 0 && following == place.quote) {
        problems.push_back("the value ends in $\\, which makes the closing " + quoteName(place.quote).substr(2) +
                           " an escape, and the string runs on: end the value otherwise");
    }
    if (blank) {
        problems.push_back("the value's spaces split the NSIS line into more words: put the placeholder in quotes");
    }
    // A define takes its value without them, which only a use of it can miss.
    if (endBlank && !blank && !dollarsDecidedLater) {
        problems.push_back("makensis drops the blanks at the value's ends there: put the placeholder in quotes");
    }
    if (tab) {
        problems.push_back("the value's $\\t is a tab as makensis reads the line, which splits it into more words: put "
                           "the placeholder in quotes");
    }
    // In an unquoted !define, lines after the break that are blank or comments make no script
    // (a use shows what the define lost).
    const bool harmlessBreak = place.quote == 0 && equalsIgnoringCase(place.command, "!define") &&
                               onlyCommentsAfterBreaks(value) && (following == '\0' || endsInAComment(value));
    if (breaksLine && !harmlessBreak) problems.push_back("a line break in the value ends the NSIS line: write it as $\\r$\\n");
    if (loneDollar && !literalDollars && !dollarsDecidedLater) {
        problems.push_back("a $ in the value starts an NSIS variable, and its text is lost: write it as $$");
    }
    if (doubleDollar && literalDollars) {
        const char* command = equalsIgnoringCase(place.command, "OutFile") ? "OutFile" : "VIAddVersionKey";
        problems.push_back(std::string(command) + " shows $$ as two dollar signs: write a single $ there");
    }
    // The name as makensis makes it: "$\t" is a tab, "$\`" a backquote.
    const std::string name = encodeText(compiledText(decodeText(std::string(value))));
    const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (equalsIgnoringCase(place.command, "OutFile") && (name.find_first_of("/\\:*?\"<>|") != std::string::npos || control)) {
        problems.push_back("OutFile names the installer's file, and a Windows file name holds none of / \\ : * ? \" < "
                           "> | nor a tab or another control character: makensis cannot write the installer as meant");
    }
    return problems;
}

bool takesDollarsAsTheyAre(std::string_view command) {
    return equalsIgnoringCase(command, "VIAddVersionKey") || equalsIgnoringCase(command, "OutFile");
}

bool looksLikeNsisScript(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    // SETUP.NSI on Windows
    const std::string name = asciiLower(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    for (const std::string_view suffix : {".nsi", ".nsh"}) {
        for (std::size_t at = name.find(suffix); at != std::string_view::npos; at = name.find(suffix, at + 1)) {
            const std::size_t end = at + suffix.size();
            if (end == name.size() || name[end] == '.') return true;
        }
    }
    return false;
}

}  // namespace instconf
