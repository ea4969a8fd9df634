/*
 * Resolves an NSIS script to the lines left once its preprocessor commands are obeyed, without
 * running makensis. preprocessNsis feeds one Follower the build's commands and then the script.
 * Each logical line goes through followLine, which records it into a macro, opens or closes a
 * branch, skips it, or puts its defines in and then obeys it or appends it to result.text.
 * Includes and inserted macros come back to followLine by recursion and share the same defines,
 * macros, branches and budgets. Once result.cutShort is set, no further line is taken.
 */
#include "instconf/check/nsis/nsis_preprocessor.h"

#include <algorithm>
#include <map>
#include <optional>

#include "instconf/check/compiled_text.h"
#include "instconf/check/nsis/nsis_landings.h"
#include "instconf/check/nsis/nsis_lexer.h"
#include "instconf/check/nsis/nsis_source.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tokensOf(std::string_view line) {
    std::vector<std::string> tokens;
    for (std::string_view rest = line; !rest.empty();) {
        std::string token = nextNsisToken(rest);
        // An empty token alone does not end the list, as a quoted empty word gives one too; it
        // ends when nothing is left after it.
        if (token.empty() && rest.empty()) break;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// !if's comparisons of two words, and a single word that is not 0.
bool holds(const std::vector<std::string>& words) {
    std::size_t first = 0;
    bool negated = false;
    // Each leading "!" flips the answer: "! a == A" leaves three words that compare equal without
    // regard to case, so the whole is false.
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
        // Base 0 reads "0x10" as 16 and "010" as 8, and a word that is no number as 0. So "1 <
        // 0x10" holds.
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

// True when name, a file name without folders, matches pattern with its '*' and '?'.
bool matchesWildcard(std::string_view name, std::string_view pattern) {
    // starAt is the last '*' met and starName the place in name up to which it has swallowed. On a
    // mismatch that '*' takes one byte more and the match resumes after it. With "a*c.nsh" and
    // "abcc.nsh" the '*' takes "b", then "bc", and the rest fits. Going back to the last '*' alone
    // is enough, as an earlier one could gain nothing by taking more.
    std::size_t n = 0, p = 0, starAt = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || asciiLower(pattern.substr(p, 1)) == asciiLower(name.substr(n, 1)))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Holds the state of one reading: the defines and macros known so far, the open branches, the
// files read and what has been spent. None of it belongs to a single file, so a branch or a macro
// left open by an include goes on in the text after it. values is kept by reference and must
// outlive the object.
class Follower {
public:
    Follower(std::vector<fs::path> folders, const std::vector<std::string>& defines, const std::vector<std::string>& values,
             std::size_t scriptSize)
        : folders_(std::move(folders)), values_(values), budget_(minimumBudget + 8 * scriptSize),
          steps_(minimumSteps + scriptSize) {
        for (const std::string& define : defines) {
            const std::size_t equals = define.find('=');
            // A define without '=' gets an empty value, which !ifdef still finds.
            defines_[define.substr(0, equals)] = equals == std::string::npos ? "" : define.substr(equals + 1);
        }
    }

    void follow(std::string_view text, int includeDepth) {
        forEachNsisLine(text, [&](const std::string& line) {
            // An included file starts again at macro depth 0. A macro that includes a file that
            // inserts the macro still ends, because includeDepth goes on growing.
            if (result.cutShort.empty()) followLine(line, includeDepth, 0);
        });
    }

    PreprocessedScript result;

private:
    // What the reading may read and make besides a few times the script: far more than real
    // projects need, and little enough that an expansion that doubles itself ends at once.
    static constexpr std::size_t minimumBudget = 8u << 20;
    // The lines it may follow besides one for each byte of the script; an opened include
    // counts as many, as a header that includes itself twice is thousands of small files.
    static constexpr std::size_t minimumSteps = 1u << 16;
    static constexpr std::size_t includeSteps = 256;
    // Each level is a call: a chain of defines is read on the stack, as makensis reads it.
    static constexpr std::size_t maxDefineDepth = 1000;

    // One open !if. outerActive tells whether the code around it is read, active whether its
    // current branch is, and taken whether some branch of it was, after which no later !else may
    // be.
    struct Branch {
        bool outerActive;
        bool active;
        bool taken;
    };
    struct Macro {
        std::vector<std::string> parameters;
        // Lines as written, with no defines put in: they are expanded at each insertion, with the
        // defines of that time.
        std::vector<std::string> body;
    };

    bool active() const { return branches_.empty() || branches_.back().active; }

    // Counts bytes read or made, and lines followed, against the budgets; false, and the
    // reading cut short, past one.
    bool spend(std::size_t bytes, std::size_t steps = 0) {
        spent_ += bytes;
        stepped_ += steps;
        if (spent_ <= budget_ && stepped_ <= steps_) return true;
        if (result.cutShort.empty()) {
            result.cutShort = "the script's defines, macros and includes make more than " +
                              (spent_ > budget_ ? std::to_string(budget_ >> 20) + " MiB of lines"
                                                : std::to_string(steps_) + " lines");
        }
        return false;
    }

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

    // The order of the steps matters. Recording comes first, so that an !if in a macro's body is
    // stored and not obeyed. The branch commands come before the test of active(), so that those
    // in a skipped branch still pair up.
    void followLine(const std::string& raw, int includeDepth, int macroDepth) {
        if (!spend(raw.size(), 1)) return;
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
            // Pushed even where the code around it is skipped, so that its !endif closes this
            // branch and not the outer one. There the condition is neither expanded nor tested.
            branches_.push_back({outer, taken, taken});
            return;
        }
        if (command == "!else" && !branches_.empty()) {
            Branch& branch = branches_.back();
            const std::string expanded = expand(std::string(rest));
            std::string_view test = expanded;
            // The word after !else, if there is one: "!else ifdef A" tests as !ifdef does, and a
            // bare !else holds when no earlier branch was taken.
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
            // Searched from the end, where the tag stands. Lines without it, such as those of an
            // included file, are not listed. A macro's body keeps its tags, so a line can be
            // listed once for each insertion.
            if (const std::size_t tag = raw.rfind(scriptLineTag); tag != std::string::npos) {
                result.skippedLines.push_back(std::strtoul(raw.c_str() + tag + scriptLineTag.size(), nullptr, 10));
            }
            return;
        }

        // Expanded only now, so that skipped and recorded lines cost no expansion and cannot
        // exceed the budget through it.
        const std::string line = expand(raw);
        const std::size_t first = raw.find_first_not_of(" \t");
        // Lines that reach the compiler are not checked here, only preprocessor commands and lines
        // that start with a define's use, which may turn into one.
        if ((!command.empty() && command.front() == '!') || (first != std::string::npos && raw.compare(first, 2, "${") == 0)) {
            noteSplit(line);
        }
        // The command as makensis reads it, defines put in: "${VC} 1.2" may be "!insertmacro VC 1.2".
        rest = line;
        command = asciiLower(nextNsisToken(rest));
        if (command == "!define") {
            std::string name = nextNsisToken(rest);
            bool onlyNew = false;
            while (!name.empty() && name.front() == '/') {
                onlyNew = onlyNew || asciiLower(name) == "/ifndef";
                name = nextNsisToken(rest);
            }
            // The line is expanded already, so a define known at this point is stored as its
            // value. An unknown "${A}" is stored as it stands and put in when this define is used,
            // if A exists by then. With /ifndef an existing value stays.
            if (!onlyNew || defines_.count(name) == 0) defines_[name] = nextNsisToken(rest);
        } else if (command == "!undef") {
            defines_.erase(nextNsisToken(rest));
        } else if (command == "!include") {
            include(rest, includeDepth);
        } else if (command == "!addincludedir") {
            // Relative to the first folder, so folders_ must not be empty. An absolute path
            // replaces that folder. The new one goes last and is searched after the others.
            folders_.push_back(folders_.front() / fs::u8path(nextNsisToken(rest)));
        } else if (command == "!macro") {
            Macro& macro = macros_[nextNsisToken(rest)];
            macro = {tokensOf(rest), {}};
            // The pointer stays good while the body is recorded, since a std::map does not move
            // its elements. An earlier macro of the same name has lost its body by now.
            recording_ = &macro;
        } else if (command == "!insertmacro") {
            insertMacro(rest, includeDepth, macroDepth);
        } else if (command == "!searchparse") {
            searchParse(rest);
        } else if (command == "!searchreplace") {
            searchReplace(rest);
        } else if (command.empty() || (command.front() != '!' && command.rfind("${", 0) != 0)) {
            // A ${Macro} line of a header that is not followed here says nothing of its own.
            result.text += line + "\n";
        }
    }

    // Puts the arguments into the body as plain text, before followLine expands the line, so a
    // parameter hides a define of the same name. An unknown macro, or one nested too deep, adds
    // nothing.
    void insertMacro(std::string_view rest, int includeDepth, int macroDepth) {
        const auto macro = macros_.find(nextNsisToken(rest));
        if (macro == macros_.end() || macroDepth >= maxMacroDepth) return;
        const std::vector<std::string> arguments = tokensOf(rest);
        const Macro body = macro->second;  // the macro may define another
        for (const std::string& line : body.body) {
            std::string filled = line;
            for (std::size_t i = 0; i < body.parameters.size(); ++i) {
                const std::string use = "${" + body.parameters[i] + "}";
                // A parameter without an argument becomes empty: with parameters FILE and DIR and
                // the one argument a.txt, "${DIR}" vanishes.
                const std::string argument = i < arguments.size() ? arguments[i] : "";
                // Goes on after the text put in; an argument that holds its own "${NAME}" would
                // otherwise be replaced without end.
                for (std::size_t at = filled.find(use); at != std::string::npos; at = filled.find(use, at + argument.size())) {
                    filled.replace(at, use.size(), argument);
                }
            }
            if (!result.cutShort.empty()) return;
            followLine(filled, includeDepth, macroDepth + 1);
        }
    }

    // !include [/NONFATAL] [/CHARSET=NAME] FILE: FILE may be absolute and may hold wildcards.
    void include(std::string_view rest, int includeDepth) {
        std::string name = includedFileName(rest);
        // The script itself is at depth 0, so files nest to depth 10 and an !include in a file at
        // that depth is passed over.
        if (name.empty() || includeDepth >= maxIncludeDepth) return;
        std::replace(name.begin(), name.end(), '\\', '/');
        const fs::path named = fs::u8path(name);
        const std::string pattern = named.filename().u8string();
        const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
        for (const fs::path& folder : folders_) {
            const fs::path path = named.is_absolute() ? named : folder / named;
            std::vector<fs::path> files;
            std::error_code error;
            if (!wildcard) {
                // The link itself is looked at, not its target, so a broken link counts as found
                // and readInclude can tell why it was not read.
                if (fs::exists(fs::symlink_status(path, error))) files.push_back(path);
            } else if (fs::is_directory(path.parent_path(), error)) {
                for (fs::directory_iterator each(path.parent_path(), error), end; !error && each != end; each.increment(error)) {
                    if (matchesWildcard(each->path().filename().u8string(), pattern)) files.push_back(each->path());
                }
                // A folder lists its files in no fixed order; sorting gives the same result on
                // each run.
                std::sort(files.begin(), files.end());
            }
            for (const fs::path& file : files) readInclude(file, includeDepth);
            // The first folder with a match wins. The return is needed for another reason: a file
            // just followed may have run !addincludedir, which can move the elements of folders_
            // under this loop.
            if (!files.empty() || named.is_absolute()) return;
        }
    }

    // Each file is read once: a file included again is followed from what was read.
    void readInclude(const fs::path& path, int includeDepth) {
        // Charged for a file already read as well, since following it again costs as much.
        if (!spend(0, includeSteps)) return;
        auto known = files_.find(path.u8string());
        if (known == files_.end()) {
            std::string text, why;
            if (!readNsisFile(path.u16string(), text, why)) {
                result.notRead.push_back(path.u8string() + ": " + why);
                // Remembered as not readable, so a second !include of it neither tries again nor
                // adds another entry to notRead.
                files_.emplace(path.u8string(), std::nullopt);
                return;
            }
            result.included.push_back(path.u8string());
            known = files_.emplace(path.u8string(), std::move(text)).first;
        }
        // The text is followed where it lies in the map; entries added by nested includes do not
        // move it.
        if (known->second && spend(known->second->size())) follow(withoutByteOrderMark(*known->second), includeDepth + 1);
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
            // A separator that is not found ends the parse; names defined before it keep their new
            // values.
            if (end == std::string::npos) return;
            defines_[words[i]] = text.substr(at, end - at);
            at = last ? end : end + words[i + 1].size();
        }
    }

    // !searchreplace [/ignorecase] NAME SOURCE SEARCH REPLACE: makensis reads the escapes of
    // its arguments ("$\"" is a quote in NAME then).
    void searchReplace(std::string_view rest) {
        std::string name = nextNsisToken(rest);
        bool anyCase = false;
        while (!name.empty() && name.front() == '/') {
            anyCase = anyCase || asciiLower(name) == "/ignorecase";
            name = nextNsisToken(rest);
        }
        // Three statements on purpose: each call moves rest forward, and the order of evaluation
        // within one call's arguments is not fixed.
        const std::string source = encodeText(compiledText(decodeText(nextNsisToken(rest))));
        const std::string search = encodeText(compiledText(decodeText(nextNsisToken(rest))));
        const std::string replacement = encodeText(compiledText(decodeText(nextNsisToken(rest))));
        if (name.empty()) return;
        // Lowered copies serve only to find the places; the text is copied from source at the same
        // offsets. That holds only while asciiLower keeps the length.
        const std::string haystack = anyCase ? asciiLower(source) : source;
        const std::string needle = anyCase ? asciiLower(search) : search;
        std::string replaced;
        std::size_t at = 0;
        // Searching goes on behind the match in source, so a replacement is not searched itself:
        // "1.2.3" with "." and "," gives "1,2,3". An empty search text replaces nothing, as it
        // would match at the same place for ever.
        for (std::size_t found; !needle.empty() && (found = haystack.find(needle, at)) != std::string::npos;
             at = found + needle.size()) {
            replaced.append(source, at, found - at).append(replacement);
        }
        replaced.append(source, at, std::string::npos);
        if (spend(replaced.size())) defines_[name] = std::move(replaced);
    }

    // A preprocessor line that a value's words split: the first is told.
    void noteSplit(const std::string& line) {
        // Both are tested, as an untagged line leaves splitLine at 0 and sets only the reason.
        if (result.splitLine != 0 || !result.splitReason.empty()) return;
        std::string plain = line;
        bool shaped = false;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i].empty()) continue;
            const std::string whole = standIn(i, values_[i]);
            std::string without;  // in one pass: a line that a define made long holds many
            std::size_t from = 0;
            for (std::size_t at = plain.find(whole); at != std::string::npos; at = plain.find(whole, from)) {
                without.append(plain, from, at - from).append(standInStart(i));
                from = at + whole.size();
                shaped = true;
            }
            if (from != 0) plain = without.append(plain, from, std::string::npos);
        }
        if (!shaped || tokensOf(line).size() == tokensOf(plain).size()) return;
        std::string shown = line;
        for (const std::string_view lineTag : {scriptLineTag, includerLineTag}) {
            const std::size_t tag = shown.rfind(lineTag);
            if (tag == std::string::npos) continue;
            result.splitLine = std::strtoul(shown.c_str() + tag + lineTag.size(), nullptr, 10);
            result.splitInIncluder = lineTag == includerLineTag;
            // The tag is cut off, so that the message shows the line as it was written.
            shown.erase(tag);
        }
        result.splitReason = "the value's spaces split \"" + withValues(shown, values_) + "\" into more words";
    }

    // ${NAME} of every known define put in, as makensis does: a define's value in turn, but
    // not a define that is being put in already (so "!define A x${A}" gives "x${A}"), and
    // the text put in is not read again with what follows it.
    std::string expand(const std::string& text) {
        if (text.find("${") == std::string::npos) return text;
        std::string out;
        // The names being put in, outermost first. They are views of keys in defines_, which does
        // not change during an expansion.
        std::vector<std::string_view> open;
        expandInto(text, out, open);
        return out;
    }

    void expandInto(std::string_view text, std::string& out, std::vector<std::string_view>& open) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t start = text.find("${", at);
            const std::size_t end = start == std::string_view::npos ? start : text.find('}', start + 2);
            if (end == std::string_view::npos) {
                out.append(text.substr(at));
                return;
            }
            out.append(text.substr(at, start - at));
            const std::string_view name = text.substr(start + 2, end - start - 2);
            const auto known = defines_.find(name);
            if (known == defines_.end() || std::find(open.begin(), open.end(), name) != open.end()) {
                // Only the "${" is passed over, not the whole name, so a use inside it is still
                // found: with B as 1, "${a${B}}" gives "${a1}".
                out.append("${");
                at = start + 2;
                continue;
            }
            // Charged for each use and before the copy, so what is put in stays within the budget
            // however often a value is repeated.
            if (!spend(known->second.size())) return;
            if (open.size() >= maxDefineDepth) {
                result.cutShort = "defines put in within one another more than " + std::to_string(maxDefineDepth) +
                                  " deep (makensis's own stack ends before 100000)";
                return;
            }
            open.push_back(known->first);
            expandInto(known->second, out, open);
            open.pop_back();
            at = end + 1;
        }
    }

    std::vector<fs::path> folders_;
    const std::vector<std::string>& values_;
    // std::less<> lets expandInto look a name up by string_view without making a string.
    std::map<std::string, std::string, std::less<>> defines_;
    std::map<std::string, Macro, std::less<>> macros_;
    std::map<std::string, std::optional<std::string>> files_;  // each include read, or none where it could not be
    // The macro whose body is being recorded, an element of macros_; null outside !macro and
    // !macroend.
    Macro* recording_ = nullptr;
    std::vector<Branch> branches_;
    std::size_t budget_;
    std::size_t spent_ = 0;
    std::size_t steps_;
    std::size_t stepped_ = 0;
};

}  // namespace

// arguments is the function's own copy of the view, so the caller's does not move. With no file
// named the result is empty, which include() takes as nothing to do.
std::string includedFileName(std::string_view arguments) {
    std::string name = nextNsisToken(arguments);
    while (asciiLower(name) == "/nonfatal" || asciiLower(name).rfind("/charset=", 0) == 0) name = nextNsisToken(arguments);
    return name;
}

PreprocessedScript preprocessNsis(std::string_view script, std::vector<fs::path> folders,
                                  const std::vector<std::string>& defines, const std::vector<std::string>& values,
                                  std::string_view commands) {
    // One Follower for both texts, so what the commands define is known to the script. Both sizes
    // count towards the budgets.
    Follower follower(std::move(folders), defines, values, script.size() + commands.size());
    follower.follow(commands, 0);
    follower.follow(withoutByteOrderMark(script), 0);
    return std::move(follower.result);
}

}  // namespace instconf
