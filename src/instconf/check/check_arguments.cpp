#include "instconf/check/check_arguments.h"

#include <algorithm>

#include "instconf/check/suggestion.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// instconf's commands and the names of their arguments after the command word.
struct Command {
    const char* word;
    std::vector<const char*> arguments;
};

// Each word must be lower case with one leading hyphen: the matching below skips that hyphen with
// word + 1 and compares with lowered input. The length of the second list is the number of
// arguments required, and commandLine tells the commands apart by it.
const Command commands[] = {
    {"-nsconfig", {"the document (CONFIG)", "the script (TEXTFILE)"}},
    {"-getconfigure", {"the document (CONFIG)", "the setting's name (NAME)", "the output file (OUTFILE)"}},
};

const std::string nothing = "; it would do nothing";

// The command whose word argument is, or null.
const Command* commandOf(const WideString& argument) {
    for (const Command& command : commands) {
        if (argument == decodeText(command.word)) return &command;
    }
    return nullptr;
}

CheckRequest readPlainArguments(const ArgumentList& arguments);

// A lone "-" is no option and can stand for a path.
bool isOption(const WideString& argument) { return argument.size() > 1 && argument[0] == u'-'; }

// The command that word stands for, although instconf does not take it so: in another
// letter case, with two hyphens, a slash or none, or a slip or two away. Null for none.
const Command* meantCommand(const std::string& word) {
    std::string bare = asciiLower(word);
    while (!bare.empty() && (bare.front() == '-' || bare.front() == '/')) bare.erase(0, 1);
    for (const Command& command : commands) {
        if (bare == command.word + 1) return &command;
    }
    for (const Command& command : commands) {  // cut short: -getconfig
        if (bare.size() >= 4 && std::string_view(command.word + 1).substr(0, bare.size()) == bare) return &command;
    }
    std::vector<std::string> words;
    for (const Command& command : commands) words.emplace_back(command.word + 1);
    const std::string meant = probablyMeant(bare, words);
    for (const Command& command : commands) {
        if (meant == command.word + 1) return &command;
    }
    return nullptr;
}

// Why instconf does not take word for command.
std::string misspeltCommand(const std::string& word, const Command& command) {
    const std::string intended = command.word;
    if (asciiLower(word) == intended) return "instconf takes " + intended + " in lower case only" + nothing;
    if (asciiLower(word) == "-" + intended || asciiLower(word) == "/" + intended.substr(1) ||
        asciiLower(word) == intended.substr(1)) {
        return "instconf takes " + intended + " with one hyphen, \"" + word + "\" is none of its commands" + nothing;
    }
    return "\"" + word + "\" is none of instconf's commands; did you mean " + intended + "?" + nothing;
}

// The kind of a new request is already mistake, so the text is all that has to be set.
CheckRequest mistake(std::string what) {
    CheckRequest request;
    request.mistake = std::move(what);
    return request;
}

// instconf's own command line: its number of arguments checked as instconf checks it.
CheckRequest commandLine(const Command& command, const ArgumentList& arguments) {
    // The command word is not counted. For "-getconfigure a.xml" given is 1 and wanted 3, so the
    // message names the arguments at 1 and 2, the setting's name and the output file.
    const std::size_t given = arguments.size() - 1;
    const std::size_t wanted = command.arguments.size();
    if (given < wanted) {
        std::string missing;
        for (std::size_t i = given; i < wanted; ++i) missing += (missing.empty() ? "" : " and ") + std::string(command.arguments[i]);
        return mistake(std::string(command.word) + " needs " + std::to_string(wanted) + " arguments after it: " + missing +
                       (wanted - given == 1 ? " is" : " are") + " missing" + nothing);
    }
    if (given > wanted) {
        // The command word shifts the list by one, so wanted + 1 is the first argument too many.
        return mistake(std::string(command.word) + " takes " + std::to_string(wanted) + " arguments after it: \"" +
                       encodeText(arguments[wanted + 1]) + "\"" + (given - wanted > 1 ? " and what follows are" : " is") +
                       " one too many" + nothing);
    }
    CheckRequest request;
    request.instconfLine = true;
    request.config = arguments[1];
    if (wanted == 2) {
        request.kind = CheckRequest::Kind::fill;
        request.script = arguments[2];
    } else {
        request.kind = CheckRequest::Kind::query;
        request.name = arguments[2];
        request.output = arguments[3];
    }
    return request;
}

// The options that go before instconf's command line, each with the flag it sets.
struct Mode {
    const char16_t* word;
    bool CheckRequest::*flag;
};

const Mode modes[] = {
    {u"--run", &CheckRequest::run},
    {u"--diff", &CheckRequest::diff},
};

const Mode* modeOf(const WideString& argument) {
    for (const Mode& mode : modes) {
        if (argument == mode.word) return &mode;
    }
    return nullptr;
}

// "--run -nsconfig CONFIG TEXTFILE": the mode, then instconf's command line as it is.
CheckRequest withMode(const Mode& mode, const ArgumentList& arguments) {
    const std::string word = encodeText(mode.word);
    const ArgumentList rest(arguments.begin() + 1, arguments.end());
    if (!rest.empty() && modeOf(rest[0]) != nullptr) {
        return mistake(word + " and " + encodeText(rest[0]) + " do not go together: give one of them");
    }
    if (const Command* command = rest.empty() ? nullptr : commandOf(rest[0])) {
        CheckRequest request = commandLine(*command, rest);
        if (request.kind != CheckRequest::Kind::mistake) request.*mode.flag = true;
        return request;
    }
    if (const Command* meant = rest.empty() || !isOption(rest[0]) ? nullptr : meantCommand(encodeText(rest[0]))) {
        return mistake(misspeltCommand(encodeText(rest[0]), *meant));
    }
    return mistake(word + " takes instconf's command line after it: " + word + " -nsconfig CONFIG TEXTFILE, or " +
                   word + " -getconfigure CONFIG NAME OUTFILE");
}

// The options of the script's build, one row each: its word (makensis takes it in any
// letter case), how its value is given, and where it goes.
enum class OptionValue { none, glued, separate };
struct BuildOption {
    const char16_t* word;
    OptionValue value;
    bool forMakensis;  // handed on to makensis as given; else the checker's own
};

const BuildOption buildOptions[] = {
    {u"--in", OptionValue::separate, false},
    {u"-D", OptionValue::glued, true},
    {u"-X", OptionValue::glued, true},
    {u"-INPUTCHARSET", OptionValue::separate, true},
    {u"-NOCD", OptionValue::none, true},
    {u"-NOCONFIG", OptionValue::none, true},
};

bool isOption(const WideString& argument, const BuildOption& row) {
    const std::string word = encodeText(row.word), given = encodeText(argument);
    if (row.value != OptionValue::glued) return row.forMakensis ? equalsIgnoringCase(given, word) : given == word;
    return given.size() > word.size() && equalsIgnoringCase(given.substr(0, word.size()), word);
}

// Where arguments[at] is an instconf command word: copies it and its arguments, as they
// stand, to rest, leaves at on the last of them and says true.
bool keepsInstconfsCommand(const ArgumentList& arguments, std::size_t& at, ArgumentList& rest) {
    const Command* command = commandOf(arguments[at]);
    if (command == nullptr) return false;
    const std::size_t end = std::min(arguments.size(), at + 1 + command->arguments.size());
    rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(at),
                arguments.begin() + static_cast<std::ptrdiff_t>(end));
    at = end - 1;
    return true;
}

// The arguments without the build options, which go into build; a mistake when one lacks its
// value. instconf's own command line is taken as it stands: a script named -Dx.nsi, or a
// setting named --in, is instconf's argument.
std::optional<std::string> takeBuildOptions(ArgumentList& arguments, ScriptBuild& build) {
    ArgumentList rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (keepsInstconfsCommand(arguments, i, rest)) continue;
        const BuildOption* option = nullptr;
        for (const BuildOption& row : buildOptions) {
            if (isOption(arguments[i], row)) option = &row;
        }
        if (option == nullptr) {
            rest.push_back(arguments[i]);
        } else if (option->value == OptionValue::separate && i + 1 >= arguments.size()) {
            return encodeText(option->word) + " needs a value after it";
        } else if (!option->forMakensis) {
            build.includer = arguments[++i];
        } else {
            build.makensis.options.push_back(encodeText(arguments[i]));
            if (option->value == OptionValue::separate) build.makensis.options.push_back(encodeText(arguments[++i]));
        }
    }
    arguments = std::move(rest);
    return std::nullopt;
}

const std::pair<const char16_t*, ReportFormat> formats[] = {
    {u"human", ReportFormat::human},
    {u"json", ReportFormat::json},
    {u"github", ReportFormat::github},
    {u"sarif", ReportFormat::sarif},
};

// The arguments without the options of the report, which go into style; a mistake for a
// format that is none. instconf's own command line is taken as it stands.
std::optional<std::string> takeReportOptions(ArgumentList& arguments, ReportStyle& style) {
    const WideString formatWord = u"--format=";
    ArgumentList rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (keepsInstconfsCommand(arguments, i, rest)) continue;
        if (arguments[i] == u"--verbose") {
            style.verbose = true;
        } else if (arguments[i] == u"--quiet") {
            style.quiet = true;
        } else if (arguments[i].rfind(formatWord, 0) == 0) {
            const WideString name = arguments[i].substr(formatWord.size());
            const auto format = std::find_if(std::begin(formats), std::end(formats),
                                             [&](const auto& row) { return name == row.first; });
            if (format == std::end(formats)) {
                return "unknown format \"" + encodeText(name) + "\": --format takes human, json, github or sarif";
            }
            style.format = format->second;
        } else {
            rest.push_back(arguments[i]);
        }
    }
    arguments = std::move(rest);
    if (style.verbose && style.quiet) return "--verbose and --quiet do not go together: give one of them";
    return std::nullopt;
}

// The request of the arguments without the options of the report.
CheckRequest readRequest(ArgumentList arguments) {
    ScriptBuild build;
    if (const std::optional<std::string> wrong = takeBuildOptions(arguments, build)) return mistake(*wrong);
    CheckRequest request = readPlainArguments(arguments);
    request.build = std::move(build);
    const bool withScript = request.kind == CheckRequest::Kind::fill && request.script;
    if (!withScript && request.kind != CheckRequest::Kind::mistake &&
        (request.build.includer || !request.build.makensis.options.empty())) {
        return mistake("makensis's options (-D, -X, -INPUTCHARSET, -NOCD, -NOCONFIG) and --in go with a script only");
    }
    return request;
}

}  // namespace

CheckRequest readCheckArguments(const ArgumentList& given) {
    ArgumentList arguments = given;
    ReportStyle style;
    const std::optional<std::string> wrong = takeReportOptions(arguments, style);
    CheckRequest request = wrong ? mistake(*wrong) : readRequest(std::move(arguments));
    request.style = style;
    return request;
}

namespace {

CheckRequest readPlainArguments(const ArgumentList& arguments) {
    CheckRequest request;
    if (!arguments.empty()) {
        if (const Mode* mode = modeOf(arguments[0])) return withMode(*mode, arguments);
    }
    if (arguments.empty()) return mistake("no arguments: name the document, and the script or --get NAME");
    const std::string first = encodeText(arguments[0]);
    if (arguments.size() == 1 && (first == "--help" || first == "-h")) {
        request.kind = CheckRequest::Kind::help;
        return request;
    }
    if (arguments.size() == 1 && first == "--version") {
        request.kind = CheckRequest::Kind::version;
        return request;
    }
    for (const Command& command : commands) {
        if (first == command.word) return commandLine(command, arguments);
    }
    if (isOption(arguments[0]) || first.rfind('/', 0) == 0) {
        if (const Command* meant = meantCommand(first)) return mistake(misspeltCommand(first, *meant));
        if (isOption(arguments[0])) return mistake("unknown option \"" + first + "\"");
    }
    request.config = arguments[0];
    if (arguments.size() >= 2 && (arguments[1] == u"--get" || arguments[1] == u"--list")) {
        const bool get = arguments[1] == u"--get";
        const std::size_t wanted = get ? 3 : 2;
        if (arguments.size() < wanted) return mistake("--get needs the setting's name after it");
        if (arguments.size() > wanted) {
            return mistake(encodeText(arguments[1]) + " takes nothing after " + (get ? "the name" : "it") + ": \"" +
                           encodeText(arguments[wanted]) + "\" is one too many");
        }
        request.kind = get ? CheckRequest::Kind::query : CheckRequest::Kind::list;
        if (get) request.name = arguments[2];
        return request;
    }
    if (arguments.size() >= 2 && arguments[1] == u"--installer") {
        if (arguments.size() < 3) return mistake("--installer needs the built installer after it (SETUP.EXE)");
        if (arguments.size() > 3) {
            return mistake("--installer takes nothing after the installer: \"" + encodeText(arguments[3]) +
                           "\" is one too many");
        }
        request.kind = CheckRequest::Kind::installer;
        request.installer = arguments[2];
        return request;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (isOption(arguments[i])) return mistake("unknown option \"" + encodeText(arguments[i]) + "\"");
    }
    if (arguments.size() > 2) {
        return mistake("a document and a script at most: \"" + encodeText(arguments[2]) + "\" is one too many");
    }
    request.kind = CheckRequest::Kind::fill;
    if (arguments.size() == 2) request.script = arguments[1];
    return request;
}

}  // namespace

}  // namespace instconf
