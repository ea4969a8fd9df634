#include "instconf/check/checker.h"

#include <filesystem>
#include <string>

#include "instconf/check/change_report.h"
#include "instconf/check/check_arguments.h"
#include "instconf/check/expected_content.h"
#include "instconf/check/installer_report.h"
#include "instconf/check/instconf_run.h"
#include "instconf/check/nsis/nsis_context.h"
#include "instconf/check/run_report.h"
#include "instconf/check/script_report.h"
#include "instconf/check/setting_report.h"
#include "instconf/check/suggestion.h"
#include "instconf/check/write_obstacles.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

constexpr char usage[] =
    "Usage: instconf-check CONFIG [TEXTFILE]\n"
    "       instconf-check CONFIG --get NAME\n"
    "       instconf-check CONFIG --list\n"
    "       instconf-check -nsconfig CONFIG TEXTFILE\n"
    "       instconf-check -getconfigure CONFIG NAME OUTFILE\n"
    "       instconf-check --run | --diff -nsconfig CONFIG TEXTFILE\n"
    "       instconf-check --run | --diff -getconfigure CONFIG NAME OUTFILE\n"
    "       instconf-check CONFIG --installer SETUP.EXE\n"
    "Says what 'instconf -nsconfig CONFIG TEXTFILE' or 'instconf -getconfigure CONFIG NAME FILE'\n"
    "would do, and why; --list shows every setting. Changes no file, except that --run then\n"
    "runs the instconf beside it and checks that the file holds exactly what was asked for;\n"
    "--diff shows the change as a unified diff; --installer holds the version resource of a\n"
    "built installer against the settings.\n"
    "With a script: makensis's own -DNAME[=VALUE], -XCOMMAND, -INPUTCHARSET CHARSET, -NOCD and\n"
    "-NOCONFIG as the build gives them, handed on in order, and --in SCRIPT to judge an\n"
    "included file within the script that includes it.\n"
    "Exit status: 0 when instconf would do (with --run: did) the whole job, 1 when something\n"
    "would be left undone or the filled script would not build as meant, 2 when the\n"
    "arguments are wrong.\n";

bool isAbsolute(const WideString& path) {
    const auto isSeparator = [](char16_t unit) { return unit == u'/' || unit == u'\\'; };
    if (!path.empty() && isSeparator(path[0])) return true;
    return path.size() >= 3 && path[1] == u':' && isSeparator(path[2]);  // C:\ on Windows
}

// Where a relative path is looked for: the first thing to check when a file is not found.
std::string whereRelative(const WideString& path) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (isAbsolute(path) || error) return {};
    return " (a relative path, looked for in " + directory.u8string() + ")";
}

std::string unreadableLine(const WideString& path, const std::string& reason) {
    return encodeText(path) + ": cannot be read: " + reason + whereRelative(path);
}

// A document saved as UTF-16 without a byte-order mark or an XML declaration fails as XML
// in ways that do not say so; one that was read as UTF-16 needs no such hint.
std::string utf16Hint(const WideString& path, const LoadReport& report) {
    if (report.encoding != TextEncoding::utf8 || unmarkedUtf16(path) == TextEncoding::utf8) return "";
    return " (the file looks like UTF-16 without a byte-order mark or an XML declaration; instconf reads the "
           "document as UTF-8)";
}

// How the document was read, when it is not plain UTF-8.
void reportEncoding(const std::string& name, const LoadReport& report, std::ostream& out) {
    switch (report.encoding) {
        case TextEncoding::utf8:
            break;
        case TextEncoding::utf16le:
        case TextEncoding::utf16be:
            out << name << ": read as " << encodingName(report.encoding) << "\n";
            break;
        case TextEncoding::latin1:
        case TextEncoding::windows1252:
            out << name << ": read as " << encodingName(report.encoding)
                << ", as its declaration says: it is not valid UTF-8\n";
            break;
    }
}

// The document as instconf loads it: true when instconf would go on from there.
bool reportDocument(const ServedDocument& document, InstallerConfig& config, std::ostream& out) {
    const WideString& path = document.path();
    const std::string name = encodeText(path);
    if (!document.failure().empty()) {
        out << unreadableLine(path, document.failure()) << "\n";
        return false;
    }
    if (!document.isCopied() && !isFileReadablePastHolders(path)) {
        out << unreadableLine(path, whyNotReadable(path)) << "\n";
        return false;
    }
    config.load(document.serve().path());
    const LoadReport& report = config.loadReport();
    reportEncoding(name, report, out);
    switch (report.outcome) {
        case LoadReport::Outcome::loaded:
            break;
        case LoadReport::Outcome::notTried:
        case LoadReport::Outcome::unreadable:
            out << unreadableLine(path, report.reason) << "\n";
            return false;
        case LoadReport::Outcome::empty:
            out << name << ": the file is empty\n";
            return false;
        case LoadReport::Outcome::malformed:
            out << name << ":" << report.line << ":" << report.column << ": not well-formed XML: " << report.reason
                << utf16Hint(path, report) << "\n";
            return false;
        case LoadReport::Outcome::noInstaller:
            out << name << ": the top-level element is "
                << (report.reason.empty() ? "missing" : "\"" + report.reason + "\"") << ", not \"installer\""
                << (differsInCaseOnly(report.reason, "installer") ? " (names are case-sensitive)" : "")
                << utf16Hint(path, report) << "\n";
            return false;
    }
    if (ConfigViews::component(config, appConfigComponent) == nullptr) {
        out << name << ": no element \"component\" with cid=\"" << encodeText(appConfigComponent)
            << "\" under \"installer\" (names and ids are case-sensitive)" << componentHint(config) << "\n";
    }
    return true;
}

// True when the file at path is an installer configuration document that instconf loads.
bool isInstallerDocument(const WideString& path) {
    InstallerConfig config;
    return isRegularFileAt(path) && isFileReadable(path) && config.load(path);
}

const char* verdict(ScriptOutcome outcome) {
    switch (outcome) {
        case ScriptOutcome::leftUndone: return "instconf would leave something undone";
        case ScriptOutcome::nothingToFill: return "instconf would find nothing to fill";
        case ScriptOutcome::breaksBuild:
            return "instconf would fill every placeholder, but makensis would not read the filled script as meant";
        case ScriptOutcome::filled: break;
    }
    return "instconf would do the whole job";
}

// The problems of the setting's value, each on a line; for a setting that does not land
// (the script does not use it) a notice only. True when one counts.
bool reportValue(const WideString& name, const Setting& setting, TextEncoding encoding, ValueTarget target,
                 bool lands, std::ostream& out) {
    bool counts = false;
    for (const ValueProblem& problem : valueProblems(setting.value, encoding, target)) {
        out << encodeText(name) << " holds " << problem.text;
        if (!lands && problem.counts) out << " (a notice: the script does not use it)";
        out << "\n";
        counts = counts || (lands && problem.counts);
    }
    return counts;
}

ValueTarget targetOf(const WideString& script, TextEncoding encoding) {
    if (isUtf16(encoding)) return ValueTarget::utf16Script;
    return looksLikeNsisScript(encodeText(script)) ? ValueTarget::nsisScript : ValueTarget::byteScript;
}

// The last line of --run: the run is only as good as the job it was given.
bool reportRunVerdict(bool exact, bool whole, std::ostream& out) {
    out << (!exact ? "instconf left something undone\n"
            : whole ? "instconf did the whole job\n"
                    : "instconf wrote what was expected, which leaves undone what is said above\n");
    return exact && whole;
}

// What --run and --diff show after the report; false when instconf is not run, or the run
// leaves other bytes than the fill's.
bool fillBeyondReport(const CheckRequest& request, const ServedDocument& document, const InstallerConfig* config,
                      bool whole, std::ostream& out, std::ostream& diff) {
    const std::string name = encodeText(*request.script);
    const std::optional<std::string> script = readWholeFile(*request.script);
    if (config == nullptr || !script) {
        out << name << ": instconf is not " << (request.run ? "run" : "shown")
            << ": it would change nothing, as said above\n";
        return false;
    }
    const TextEncoding encoding = byteOrderMarkEncoding(*script);
    if (request.diff) {
        showScriptChange(name, *script, encoding, productReplacements(*config), out, diff);
        return true;
    }
    const std::string expected = filled(*script, productReplacements(*config, encoding), codeUnitSize(encoding));
    const DocumentPipe served = document.serve();
    const ArgumentList line = {u"-nsconfig", served.path(), *request.script};
    const RewritePlan plan = planRewrite(*request.script, TargetOpen::rewrite);
    return reportRunVerdict(reportRun(line, *request.script, expected, plan, out), whole, out);
}

int checkFill(const CheckRequest& request, std::ostream& out, std::ostream& diff) {
    const ServedDocument document(request.config);
    InstallerConfig config;
    const bool loaded = reportDocument(document, config, out);
    if (!loaded && request.instconfLine && isInstallerDocument(*request.script)) {
        out << "the arguments are the wrong way round: " << encodeText(*request.script)
            << " is the document, and the document comes first (-nsconfig CONFIG TEXTFILE)\n";
    }
    ScriptOutcome outcome = loaded ? ScriptOutcome::filled : ScriptOutcome::leftUndone;
    std::vector<Setting> settings;
    if (loaded) {
        for (const ProductPlaceholder& pair : productPlaceholders) {
            settings.push_back(settingOf(config, pair.settingName));
            if (settings.back().state != SettingState::set) outcome = ScriptOutcome::leftUndone;
            out << settingLine(config, pair.settingName, settings.back(), std::string(pair.placeholder) + " stays",
                               NameSource::instconf)
                << "\n";
        }
    }
    // With a script, its report decides instead: a missing setting, or one that holds what
    // is not text, leaves something undone only where its placeholder occurs.
    std::vector<bool> used(settings.size(), true);
    ValueTarget target = ValueTarget::unknown;
    if (request.script) {
        const ScriptReport report = reportScript(*request.script, loaded ? &config : nullptr, request.build, out);
        outcome = report.outcome;
        used = report.used;
        target = targetOf(*request.script, report.encoding);
    }
    bool values = true;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        values = !reportValue(productPlaceholders[i].settingName, settings[i], config.loadReport().encoding, target,
                              used[i], out) && values;
    }
    if (!values) outcome = ScriptOutcome::leftUndone;
    out << verdict(outcome) << "\n";
    const bool whole = outcome == ScriptOutcome::filled;
    if (!request.run && !request.diff) return whole ? wholeJobDone : somethingLeft;
    return fillBeyondReport(request, document, loaded ? &config : nullptr, whole, out, diff) && whole
               ? wholeJobDone
               : somethingLeft;
}

// What instconf would do with the output file, by the writer's own decision, and what the
// system would refuse of a write of newSize bytes; the folder that it would make a new one
// in must be there.
bool reportOutput(const WideString& outputPath, std::uint64_t newSize, std::ostream& out) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        out << encodeText(outputPath) << ": cannot be written: there is no folder " << folder.u8string()
            << whereRelative(outputPath) << "\n";
        return false;
    }
    const RewritePlan plan = planRewrite(outputPath);
    const std::vector<std::string> obstacles = writeObstacles(outputPath, newSize);
    if (plan.method == RewriteMethod::refused) {
        out << encodeText(outputPath) << ": cannot be written: " << plan.reason << "\n";
        for (const std::string& obstacle : obstacles) out << encodeText(outputPath) << ": " << obstacle << "\n";
        return false;
    }
    for (const std::string& obstacle : obstacles) out << encodeText(outputPath) << ": cannot be written: " << obstacle << "\n";
    return obstacles.empty();
}

// A NAME that looks like a file, and an OUTFILE that names a setting: given the wrong way round.
bool looksLikeAFile(const WideString& text) {
    return text.find_first_of(u"./\\") != WideString::npos;
}

int checkQuery(const CheckRequest& request, std::ostream& out, std::ostream& diff) {
    const ServedDocument document(request.config);
    InstallerConfig config;
    bool whole = reportDocument(document, config, out);
    if (!whole && request.instconfLine) {
        for (const WideString* other : {&request.name, &*request.output}) {
            if (!isInstallerDocument(*other)) continue;
            out << "the arguments are the wrong way round: " << encodeText(*other)
                << " is the document, and the document comes first (-getconfigure CONFIG NAME OUTFILE)\n";
            break;
        }
    }
    if (whole && request.name.empty()) {
        out << "the setting name is empty: -getconfigure does nothing\n";
        whole = false;
    } else if (whole) {
        const Setting setting = settingOf(config, request.name);
        out << settingLine(config, request.name, setting, "-getconfigure would write an empty file", NameSource::user)
            << "\n";
        whole = setting.state == SettingState::set;
        if (!whole && request.output && looksLikeAFile(request.name) &&
            settingOf(config, *request.output).state != SettingState::missing) {
            out << "the arguments are the wrong way round: " << encodeText(*request.output)
                << " is a setting and " << encodeText(request.name)
                << " looks like a file; the name comes before the output file (-getconfigure CONFIG NAME OUTFILE)\n";
        }
        whole = !reportValue(request.name, setting, config.loadReport().encoding, ValueTarget::file, true, out) && whole;
    }
    const bool loaded = config.isLoaded() && !request.name.empty();
    const std::string value = loaded ? encodeText(config.getAppConfigure(request.name)) : std::string();
    // What --run finds landed decides the write instead: another program that held the
    // file when it was asked may have let it go while instconf waited for it.
    const bool writable = !request.output || reportOutput(*request.output, value.size(), out);
    out << (whole && writable ? "instconf would do the whole job\n" : "instconf would leave something undone\n");
    if (!request.run && !request.diff) return whole && writable ? wholeJobDone : somethingLeft;
    const std::string name = encodeText(*request.output);
    if (!loaded || request.output->empty()) {
        out << name << ": instconf is not " << (request.run ? "run" : "shown")
            << ": it would change nothing, as said above\n";
        return somethingLeft;
    }
    if (request.diff) {
        if (planRewrite(*request.output).method == RewriteMethod::refused) {
            out << name << ": instconf is not shown: it would not write it, as said above\n";
            return somethingLeft;
        }
        showOutputChange(name, readWholeFile(*request.output), value, out, diff);
        return whole && writable ? wholeJobDone : somethingLeft;
    }
    const DocumentPipe served = document.serve();
    const ArgumentList line = {u"-getconfigure", served.path(), request.name, *request.output};
    const bool exact = reportRun(line, *request.output, value, planRewrite(*request.output), out);
    return reportRunVerdict(exact, whole, out) ? wholeJobDone : somethingLeft;
}

int checkInstaller(const CheckRequest& request, std::ostream& out) {
    InstallerConfig config;
    if (!reportDocument(ServedDocument(request.config), config, out)) return somethingLeft;
    return reportInstaller(config, request.installer, out) ? wholeJobDone : somethingLeft;
}

int listConfig(const WideString& configPath, std::ostream& out) {
    InstallerConfig config;
    if (!reportDocument(ServedDocument(configPath), config, out)) return somethingLeft;
    return listSettings(config, out) ? wholeJobDone : somethingLeft;
}

}  // namespace

int runChecker(const ArgumentList& arguments, std::ostream& out, std::ostream& err, std::ostream& diff) {
    const CheckRequest request = readCheckArguments(arguments);
    switch (request.kind) {
        case CheckRequest::Kind::help:
            out << usage;
            return wholeJobDone;
        case CheckRequest::Kind::version:
            out << "instconf-check " << INSTCONF_VERSION << "\n";
            return wholeJobDone;
        case CheckRequest::Kind::fill: return checkFill(request, out, diff);
        case CheckRequest::Kind::query: return checkQuery(request, out, diff);
        case CheckRequest::Kind::list: return listConfig(request.config, out);
        case CheckRequest::Kind::installer: return checkInstaller(request, out);
        case CheckRequest::Kind::mistake: break;
    }
    err << "instconf-check: " << request.mistake << "\n" << usage;
    return usageError;
}

}  // namespace instconf
