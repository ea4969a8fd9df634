#include "instconf/check/nsis/nsis_preprocessor.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "instconf/check/nsis/nsis_landings.h"
#include "instconf/support/characters.h"

namespace instconf {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tokensOf(std::string_view line) {
    std::vector<std::string> tokens;
    for (std::string_view rest = line; !rest.empty();) {
        std::string token = nextNsisToken(rest);
        if (token.empty() && rest.empty()) break;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Gives each logical line of text to take: a line that ends in a backslash goes on in the next.
template <typename Take>
void forEachLogicalLine(std::string_view text, Take take) {
    std::string pending;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\\') {
            pending.append(line.substr(0, line.size() - 1));
            continue;
        }
        pending.append(line);
        take(pending);
        pending.clear();
    }
    if (!pending.empty()) take(pending);
}

// !if's comparisons of two words, and a single word that is not 0.
bool holds(const std::vector<std::string>& words) {
    std::size_t first = 0;
    bool negated = false;
    while (first < words.size() && words[first] == "!") {
        negated = !negated;
        ++first;
    }
    const std::size_t count = words.size() - first;
    bool result = true;  // an expression not read here: its first branch
    if (count == 1) {
        result = !words[first].empty() && words[first] != "0";
    } else if (count == 3) {
        const std::string& a = words[first];
        const std::string& op = words[first + 1];
        const std::string& b = words[first + 2];
        const long x = std::strtol(a.c_str(), nullptr, 0), y = std::strtol(b.c_str(), nullptr, 0);
        if (op == "==") result = asciiLower(a) == asciiLower(b);
        else if (op == "!=") result = asciiLower(a) != asciiLower(b);
        else if (op == "<") result = x < y;
        else if (op == ">") result = x > y;
        else if (op == "<=") result = x <= y;
        else if (op == ">=") result = x >= y;
        else if (op == "&&") result = x != 0 && y != 0;
        else if (op == "||") result = x != 0 || y != 0;
    }
    return result != negated;
}

class Follower {
public:
    Follower(std::vector<fs::path> folders, const std::vector<std::string>& defines, const std::vector<std::string>& values)
        : folders_(std::move(folders)), values_(values) {
        for (const std::string& define : defines) {
            const std::size_t equals = define.find('=');
            defines_[define.substr(0, equals)] = equals == std::string::npos ? "" : define.substr(equals + 1);
        }
    }

    void follow(std::string_view text, int depth) {
        forEachLogicalLine(text, [&](const std::string& line) { followLine(line, depth); });
    }

    PreprocessedScript result;

private:
    static constexpr int maxDepth = 16;

    struct Branch {
        bool outerActive;
        bool active;
        bool taken;
    };
    struct Macro {
        std::vector<std::string> parameters;
        std::vector<std::string> body;
    };

    bool active() const { return branches_.empty() || branches_.back().active; }

    // Whether the test of a branch holds: the words after its command.
    bool test(const std::string& command, std::string_view rest) {
        const std::vector<std::string> words = tokensOf(rest);
        const std::string name = words.empty() ? std::string() : words.front();
        if (command == "ifdef") return defines_.count(name) != 0;
        if (command == "ifndef") return defines_.count(name) == 0;
        if (command == "ifmacrodef") return macros_.count(name) != 0;
        if (command == "ifmacrondef") return macros_.count(name) == 0;
        return holds(words);
    }

    void followLine(const std::string& raw, int depth) {
        std::string_view rest = raw;
        std::string command = asciiLower(nextNsisToken(rest));
        if (recording_ != nullptr) {
            if (command == "!macroend") {
                recording_ = nullptr;
            } else {
                recording_->body.push_back(raw);
            }
            return;
        }
        const bool branching = command == "!ifdef" || command == "!ifndef" || command == "!if" ||
                               command == "!ifmacrodef" || command == "!ifmacrondef";
        if (branching) {
            const bool outer = active();
            if (outer) noteSplit(expand(raw));
            const bool taken = outer && test(command.substr(1), expand(std::string(rest)));
            branches_.push_back({outer, taken, taken});
            return;
        }
        if (command == "!else" && !branches_.empty()) {
            Branch& branch = branches_.back();
            std::string_view test = expandedView(rest);
            std::string sub = asciiLower(nextNsisToken(test));
            const bool holds = branch.outerActive && !branch.taken &&
                               (sub.empty() || this->test(sub.rfind("if", 0) == 0 ? sub : "if", test));
            branch.active = holds;
            branch.taken = branch.taken || holds;
            return;
        }
        if (command == "!endif") {
            if (!branches_.empty()) branches_.pop_back();
            return;
        }
        if (!active()) {
            if (const std::size_t tag = raw.rfind(scriptLineTag); tag != std::string::npos) {
                result.skippedLines.push_back(std::strtoul(raw.c_str() + tag + scriptLineTag.size(), nullptr, 10));
            }
            return;
        }

        const std::string line = expand(raw);
        const std::size_t first = raw.find_first_not_of(" \t");
        if ((!command.empty() && command.front() == '!') || (first != std::string::npos && raw.compare(first, 2, "${") == 0)) {
            noteSplit(line);
        }
        rest = line;
        nextNsisToken(rest);
        if (command == "!define") {
            std::string name = nextNsisToken(rest);
            bool onlyNew = false;
            while (!name.empty() && name.front() == '/') {
                onlyNew = onlyNew || asciiLower(name) == "/ifndef";
                name = nextNsisToken(rest);
            }
            if (!onlyNew || defines_.count(name) == 0) defines_[name] = nextNsisToken(rest);
        } else if (command == "!undef") {
            defines_.erase(nextNsisToken(rest));
        } else if (command == "!include") {
            std::string file = nextNsisToken(rest);
            while (!file.empty() && file.front() == '/') file = nextNsisToken(rest);  // /NONFATAL, /CHARSET=
            if (depth < maxDepth) follow(readInclude(file), depth + 1);
        } else if (command == "!addincludedir") {
            folders_.push_back(fs::u8path(nextNsisToken(rest)));
        } else if (command == "!macro") {
            Macro& macro = macros_[nextNsisToken(rest)];
            macro = {tokensOf(rest), {}};
            recording_ = &macro;
        } else if (command == "!insertmacro") {
            insertMacro(rest, depth);
        } else if (command == "!searchparse") {
            searchParse(rest);
        } else if (command.empty() || (command.front() != '!' && command.rfind("${", 0) != 0)) {
            // A ${Macro} line of a header that is not followed here says nothing of its own.
            result.text += line + "\n";
        }
    }

    void insertMacro(std::string_view rest, int depth) {
        const auto macro = macros_.find(nextNsisToken(rest));
        if (macro == macros_.end() || depth >= maxDepth) return;
        const std::vector<std::string> arguments = tokensOf(rest);
        const Macro body = macro->second;  // the macro may define another
        for (const std::string& line : body.body) {
            std::string filled = line;
            for (std::size_t i = 0; i < body.parameters.size(); ++i) {
                const std::string use = "${" + body.parameters[i] + "}";
                const std::string argument = i < arguments.size() ? arguments[i] : "";
                for (std::size_t at = filled.find(use); at != std::string::npos; at = filled.find(use, at + argument.size())) {
                    filled.replace(at, use.size(), argument);
                }
            }
            followLine(filled, depth + 1);
        }
    }

    // !searchparse [/ignorecase] [/noerrors] [/file] TEXT START NAME1 [SEPARATOR NAME2 ...]
    void searchParse(std::string_view rest) {
        std::string text = nextNsisToken(rest);
        bool fromFile = false;
        while (!text.empty() && text.front() == '/') {
            fromFile = fromFile || asciiLower(text) == "/file";
            text = nextNsisToken(rest);
        }
        if (fromFile) return;
        const std::vector<std::string> words = tokensOf(rest);
        if (words.empty()) return;
        std::size_t at = words[0].empty() ? 0 : text.find(words[0]);
        if (at == std::string::npos) return;
        at += words[0].size();
        for (std::size_t i = 1; i < words.size(); i += 2) {
            const bool last = i + 1 >= words.size();
            const std::size_t end = last ? text.size() : text.find(words[i + 1], at);
            if (end == std::string::npos) return;
            defines_[words[i]] = text.substr(at, end - at);
            at = last ? end : end + words[i + 1].size();
        }
    }

    // A preprocessor line that a value's words split: the first is told.
    void noteSplit(const std::string& line) {
        if (result.splitLine != 0 || !result.splitReason.empty()) return;
        std::string plain = line;
        bool shaped = false;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i].empty()) continue;
            const std::string whole = standIn(i, values_[i]);
            const std::string start = standInStart(i);
            for (std::size_t at = plain.find(whole); at != std::string::npos; at = plain.find(whole, at + start.size())) {
                plain.replace(at, whole.size(), start);
                shaped = true;
            }
        }
        if (!shaped || tokensOf(line).size() == tokensOf(plain).size()) return;
        std::string shown = line;
        for (const std::string_view lineTag : {scriptLineTag, includerLineTag}) {
            const std::size_t tag = shown.rfind(lineTag);
            if (tag == std::string::npos) continue;
            result.splitLine = std::strtoul(shown.c_str() + tag + lineTag.size(), nullptr, 10);
            result.splitInIncluder = lineTag == includerLineTag;
            shown.erase(tag);
        }
        result.splitReason = "the value's spaces split \"" + withValues(shown, values_) + "\" into more words";
    }

    // ${NAME} of every known define, also of defines that a define's value brings in.
    std::string expand(std::string text) const {
        for (int pass = 0; pass < maxDepth && text.find("${") != std::string::npos; ++pass) {
            bool changed = false;
            for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at + 1)) {
                const std::size_t end = text.find('}', at);
                if (end == std::string::npos) break;
                const auto known = defines_.find(text.substr(at + 2, end - at - 2));
                if (known == defines_.end()) continue;
                text.replace(at, end + 1 - at, known->second);
                changed = true;
            }
            if (!changed) break;
        }
        return text;
    }

    std::string_view expandedView(std::string_view rest) {
        scratch_ = expand(std::string(rest));
        return scratch_;
    }

    // An included file, looked for where makensis looks: the script's folder, then the others.
    std::string readInclude(std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        for (const fs::path& folder : folders_) {
            fs::path path = fs::u8path(name);
            if (path.is_relative()) path = folder / path;
            std::ifstream file(path, std::ios::binary);
            if (file) result.included.push_back(path.u8string());
            if (file) return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return {};
    }

    std::vector<fs::path> folders_;
    const std::vector<std::string>& values_;
    std::map<std::string, std::string, std::less<>> defines_;
    std::map<std::string, Macro, std::less<>> macros_;
    Macro* recording_ = nullptr;
    std::vector<Branch> branches_;
    std::string scratch_;
};

}  // namespace

std::string nextNsisToken(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == ';' || rest.front() == '#') {
        rest = {};
        return {};
    }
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
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return token;
    }
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    token = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    return token;
}

PreprocessedScript preprocessNsis(std::string_view script, std::vector<fs::path> folders,
                                  const std::vector<std::string>& defines, const std::vector<std::string>& values) {
    Follower follower(std::move(folders), defines, values);
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // a UTF-16 script's, in UTF-8
    if (script.substr(0, byteOrderMark.size()) == byteOrderMark) script.remove_prefix(byteOrderMark.size());
    follower.follow(script, 0);
    return std::move(follower.result);
}

}  // namespace instconf
