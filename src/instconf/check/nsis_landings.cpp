/*
 * Finds where placeholders land in a script once its defines and includes are resolved.
 * nsisLandings swaps the filled placeholders for markers and has makensis preprocess that copy or,
 * when this gives nothing, DefineFollower. It then searches the result for the markers and asks
 * nsisPlaces how each one is read. Because markers stand in for the values, a value's own quotes
 * or dollars cannot change how the script is read. argumentAt works apart from this, on a single
 * line.
 */
#include "instconf/check/nsis_landings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "instconf/check/makensis.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

namespace fs = std::filesystem;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return result;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The next token of rest, quotes taken off ("$\"" inside them is no end), and rest after it.
std::string nextToken(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return {};
    std::size_t end = 0;
    std::string token;
    if (isQuote(rest.front())) {
        const char quote = rest.front();
        for (end = 1; end < rest.size() && rest[end] != quote; ++end) {
            if (rest[end] == '$' && end + 2 < rest.size() && rest[end + 1] == '\\') {
                token += rest.substr(end, 3);
                end += 2;
                continue;
            }
            token += rest[end];
        }
        // When the closing quote is missing, end is already the size of rest, and one more would
        // be past it.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return token;
    }
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    token = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    return token;
}

// The script resolved as makensis would, without makensis: each !define remembered and
// its ${NAME} put in where it is used, an !include read in its place, other ! commands
// dropped with every branch kept.
class DefineFollower {
public:
    explicit DefineFollower(fs::path folder) : folder_(std::move(folder)) {}

    // Works line by line and calls itself for an include, whose text is added at that spot. Both
    // levels share defines_, so what an included file defines holds for the lines after the
    // include. The result has '\n' as its only line end.
    std::string resolve(std::string_view text, int depth = 0) {
        std::string resolved;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::string_view rest = line;
            const std::string command = lower(nextToken(rest));
            if (command == "!define") {
                std::string name = nextToken(rest);
                while (!name.empty() && name.front() == '/') name = nextToken(rest);  // /ifndef, /redef ...
                // The value is stored as written; a ${NAME} inside it is put in by expand where
                // the define is used.
                defines_[name] = nextToken(rest);
            } else if (command == "!undef") {
                defines_.erase(nextToken(rest));
            } else if (command == "!include") {
                std::string file = nextToken(rest);
                while (!file.empty() && file.front() == '/') file = nextToken(rest);  // /NONFATAL, /CHARSET=
                // The file name may itself hold defines, hence the expand before reading.
                if (depth < maxDepth) resolved += resolve(readInclude(expand(file)), depth + 1);
            } else if (command.empty() || command.front() != '!') {
                resolved += expand(std::string(line)) + "\n";
            }
        }
        return resolved;
    }

private:
    // Bounds the nesting of includes, so that files that include each other are not followed
    // forever, and also the number of passes in expand.
    static constexpr int maxDepth = 16;

    // ${NAME} of every known define, also of defines that a define's value brings in.
    std::string expand(std::string text) const {
        for (int pass = 0; pass < maxDepth && text.find("${") != std::string::npos; ++pass) {
            bool changed = false;
            // The search resumes one byte after the place just filled. A value that itself begins
            // with "${" is therefore left to the next pass.
            for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at + 1)) {
                const std::size_t end = text.find('}', at);
                if (end == std::string::npos) break;
                const auto known = defines_.find(text.substr(at + 2, end - at - 2));
                // An unknown name stays as it is. Once a pass finds nothing but such names,
                // changed stays false and the passes end.
                if (known == defines_.end()) continue;
                text.replace(at, end + 1 - at, known->second);
                changed = true;
            }
            if (!changed) break;
        }
        return text;
    }

    // An included file, looked for where makensis looks first: the script's folder.
    std::string readInclude(std::string name) const {
        // Scripts write paths with backslashes, which only Windows takes as separators; '/' works
        // on both.
        std::replace(name.begin(), name.end(), '\\', '/');
        fs::path path = fs::u8path(name);
        if (path.is_relative()) path = folder_ / path;
        std::ifstream file(path, std::ios::binary);
        // A file that could not be opened gives an empty text, so a missing include adds nothing.
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path folder_;
    std::map<std::string, std::string, std::less<>> defines_;
};

// filled runs parallel to productPlaceholders and must not be longer, since one index serves both.
std::string markedCopy(std::string_view text, const std::vector<bool>& filled) {
    std::string copy(text);
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (filled[i]) replaceAll(copy, productPlaceholders[i].placeholder, landingMarker(i));
    }
    // Without the build's -D options an !error guard would stop the preprocessor.
    std::string guarded;
    for (std::size_t start = 0; start < copy.size();) {
        std::size_t end = copy.find('\n', start);
        end = end == std::string::npos ? copy.size() : end + 1;
        std::string line = copy.substr(start, end - start);
        start = end;
        const std::size_t word = line.find_first_not_of(" \t");
        // The byte after the six letters must be blank or a line end, so that a longer word that
        // merely begins with !error is left alone.
        if (word != std::string::npos && lower(line.substr(word, 6)) == "!error" &&
            (word + 6 == line.size() || std::string_view(" \t\r\n").find(line[word + 6]) != std::string_view::npos)) {
            line.replace(word, 6, "!warning");
        }
        guarded += line;
    }
    return guarded;
}

}  // namespace

// Letters and digits only, so a marker stays one word and opens no quote or variable. The closing
// "Mark" keeps number 1 from being found inside number 10.
std::string landingMarker(std::size_t placeholder) {
    return "InstconfLanding" + std::to_string(placeholder) + "Mark";
}

NsisLandings nsisLandings(std::string_view text, const std::vector<bool>& filled, const WideString& scriptPath) {
    NsisLandings result;
    const std::string copy = markedCopy(text, filled);
    const fs::path folder = fs::path(scriptPath).parent_path();
    std::optional<std::string> resolved = preprocessWithMakensis(copy, folder.u16string());
    result.byMakensis = resolved.has_value();
    // A script path without a folder gives an empty parent, and includes are then looked for in
    // the current directory.
    if (!resolved) resolved = DefineFollower(folder.empty() ? fs::path(".") : folder).resolve(copy);

    struct Found {
        std::size_t offset;
        std::size_t placeholder;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i < filled.size(); ++i) {
        const std::string marker = landingMarker(i);
        for (std::size_t at = resolved->find(marker); at != std::string::npos; at = resolved->find(marker, at + 1)) {
            found.push_back({at, i});
        }
    }
    // The loop above collects placeholder by placeholder, but nsisPlaces reads forward only and
    // needs ascending offsets. Sorting whole entries keeps each placeholder with its offset, so
    // places[k] belongs to found[k].
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
    std::vector<std::size_t> offsets;
    for (const Found& f : found) offsets.push_back(f.offset);
    const std::vector<NsisPlace> places = nsisPlaces(*resolved, offsets);
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::size_t start = resolved->rfind('\n', found[k].offset);
        const std::size_t lineStart = start == std::string::npos ? 0 : start + 1;
        // On a last line without '\n' find gives npos, and min turns that into the end of the
        // text.
        const std::size_t lineEnd = std::min(resolved->find('\n', found[k].offset), resolved->size());
        result.landings.push_back(
            {found[k].placeholder, places[k], resolved->substr(lineStart, lineEnd - lineStart)});
    }
    return result;
}

// Takes tokens off the front until one covers offset, measuring by how much of the line is used
// up. In Name "a b" the first token covers 0 to 3 and the second 4 to 9, so offset 6 gives a b
// without its quotes. Blanks before a token count as part of it, and an offset past the end gives
// an empty string.
std::string argumentAt(std::string_view line, std::size_t offset) {
    std::string_view rest = line;
    while (!rest.empty()) {
        const std::size_t before = line.size() - rest.size();
        std::string token = nextToken(rest);
        const std::size_t after = line.size() - rest.size();
        if (offset >= before && offset < after) return token;
        if (token.empty()) break;
    }
    return {};
}

}  // namespace instconf
