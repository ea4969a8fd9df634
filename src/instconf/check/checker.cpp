/*
 * Turns parsed arguments into findings, a printed report and an exit status. runChecker answers
 * help and version itself and hands other requests to check, which picks the function for the
 * kind. These functions load the document, judge settings, script, output file or installer
 * against it, and add what they learn to one shared Findings. For --run and --diff, the fill and
 * query paths go on after their verdict, and a run is served the document from the same source
 * object the report was made from. Status and findings are brought into agreement at the very end,
 * just before printing.
 */
#include "instconf/check/checker.h"

#include <filesystem>
#include <string>

#include "instconf/check/change_report.h"
#include "instconf/check/check_arguments.h"
#include "instconf/check/document_report.h"
#include "instconf/check/expected_content.h"
#include "instconf/check/finding_printers.h"
#include "instconf/check/findings.h"
#include "instconf/check/installer_report.h"
#include "instconf/check/nsis/nsis_context.h"
#include "instconf/check/run_report.h"
#include "instconf/check/script_report.h"
#include "instconf/check/setting_report.h"
#include "instconf/check/write_obstacles.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// Goes to out for --help, and to err below the report when the arguments are a mistake and the
// format is human. The exit statuses in its last lines are those of CheckStatus, so the two change
// together.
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
    "Reports a line a finding, errors first: --format=json, github or sarif for tools,\n"
    "--verbose to add every setting and step, --quiet for the errors alone.\n"
    "Exit status: 0 when instconf would do (with --run: did) the whole job, 1 when something\n"
    "would be left undone or the filled script would not build as meant, 2 when the\n"
    "arguments are wrong, the wrong way round included (nothing is run).\n";

// checkFill adds this text as its last detail before any run, and runChecker may raise the last
// detail to an error, so each text has to make sense on its own as the reason for a failure.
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

// A setting as the report shows it: its value among the details, or what is wrong with it
// at its line in the document, an error where it counts (lands); one that the script does
// not use changes nothing, and is a detail, as is one of a component that is not there,
// which its own error names.
void reportSetting(const std::string& document, const InstallerConfig& config, const WideString& name,
                   const Setting& setting, const std::string& consequence, NameSource source, bool lands,
                   Findings& found) {
    const std::string line = settingLine(config, name, setting, consequence, source);
    // The suffix depends on lands alone: a setting that is set but unused carries it too, while a
    // used setting of an absent component is listed without it.
    if (setting.state == SettingState::set || !lands || ConfigViews::component(config, appConfigComponent) == nullptr) {
        found.detail(lands ? line : line + " (the script does not use it)");
        return;
    }
    // SettingState::set has returned above, so whatever is neither missing nor withoutValue ends
    // up as settingEmpty. A new state would slip into that last case unless it gets its own
    // branch.
    const FindingCode code = setting.state == SettingState::missing        ? FindingCode::settingMissing
                             : setting.state == SettingState::withoutValue ? FindingCode::settingWithoutValue
                                                                           : FindingCode::settingEmpty;
    // An error here is enough to fail the check, since runChecker turns wholeJobDone into
    // somethingLeft as soon as one error is found.
    found.error(code, document, settingLineNumber(config, name), line);
}

// The problems of the setting's value where it lands (target); for a setting that does not
// land (the script does not use it), and for one that lands as written, a note only. True
// when one counts.
bool reportValue(const std::string& document, const InstallerConfig& config, const WideString& name,
                 const Setting& setting, ValueTarget target, bool lands, Findings& found) {
    bool counts = false;
    for (const ValueProblem& problem : valueProblems(setting.value, config.loadReport().encoding, target)) {
        // Both conditions are needed for an error. A problem that counts, in a setting the script
        // does not use, becomes a note with the suffix; one that does not count, in a used
        // setting, becomes a note without it.
        const bool error = lands && problem.counts;
        found.add({error ? Severity::error : Severity::note, FindingCode::valueNotText, document,
                   settingLineNumber(config, name), 0,
                   encodeText(name) + " holds " + problem.text +
                       (!lands && problem.counts ? " (the script does not use it)" : ""),
                   ""});
        // One counting problem settles the result, but the loop goes on so that the remaining
        // problems are reported as well.
        counts = counts || error;
    }
    return counts;
}

// The encoding is asked first: a UTF-16 script is utf16Script whatever it is called. Only for
// other encodings does looksLikeNsisScript, given the path and not the content, choose between the
// two byte targets.
ValueTarget targetOf(const WideString& script, TextEncoding encoding) {
    if (isUtf16(encoding)) return ValueTarget::utf16Script;
    return looksLikeNsisScript(encodeText(script)) ? ValueTarget::nsisScript : ValueTarget::byteScript;
}

// The last detail of --run: the run is only as good as the job it was given.
bool reportRunVerdict(bool exact, bool whole, Findings& found) {
    // exact tells whether the file came out as predicted, whole whether that prediction was the
    // full job. With exact true and whole false the third text is used and the result is still
    // false; with exact false, whole no longer matters.
    found.detail(!exact ? "instconf left something undone"
                 : whole ? "instconf did the whole job"
                         : "instconf wrote what was expected, which leaves undone what is said above");
    return exact && whole;
}

// Adds just a note, which fails nothing by itself: the callers return the failing result
// themselves.
void reportNotRun(const std::string& name, const CheckRequest& request, const char* why, Findings& found) {
    found.note(FindingCode::notRun, name, 0,
               std::string("instconf is not ") + (request.run ? "run" : "shown") + ": " + why);
}

// What --run and --diff show after the report; false when instconf is not run, or the run
// leaves other bytes than the fill's.
bool fillBeyondReport(const CheckRequest& request, const ServedDocument& source, const InstallerConfig* config,
                      bool whole, Findings& found, std::ostream& diff) {
    // The script is dereferenced without a test. This rests on --run and --diff being accepted
    // only before instconf's own command line, where -nsconfig comes with a TEXTFILE.
    const std::string name = encodeText(*request.script);
    // Read before anything is run, because the run may rewrite this file and the expected bytes
    // have to be worked out from what it held before.
    const std::optional<std::string> script = readWholeFile(*request.script);
    if (config == nullptr || !script) {
        reportNotRun(name, request, "it would change nothing, as said above", found);
        return false;
    }
    const TextEncoding encoding = byteOrderMarkEncoding(*script);
    // Showing the diff counts as success here even if the fill is partial; checkFill combines the
    // result with whole, so such a diff still ends in somethingLeft.
    if (request.diff) {
        showScriptChange(name, *script, encoding, productReplacements(*config), found, diff);
        return true;
    }
    const std::string expected = filled(*script, productReplacements(*config, encoding), codeUnitSize(encoding));
    // Kept as a named local so that the pipe lives until reportRun has returned; the argument list
    // holds nothing but its path.
    const DocumentPipe served = source.serve();
    const ArgumentList line = {u"-nsconfig", served.path(), *request.script};
    // Planned before the run starts, so the plan describes the file as instconf will find it, not
    // as it leaves it.
    const RewritePlan plan = planRewrite(*request.script, TargetOpen::rewrite);
    return reportRunVerdict(reportRun(line, *request.script, expected, plan, found), whole, found);
}

int checkFill(const CheckRequest& request, Findings& found, std::ostream& diff) {
    // Swapped means that the first argument is not a document and the second is. If both are
    // documents, or neither is, the order is taken as given and the later steps report what is
    // wrong.
    if (request.instconfLine && !isInstallerDocument(request.config) && isInstallerDocument(*request.script)) {
        found.error(FindingCode::argumentsSwapped, "", 0,
                    "the arguments are the wrong way round: " + encodeText(*request.script) +
                        " is the document, and the document comes first (-nsconfig CONFIG TEXTFILE)");
        return usageError;
    }
    const ServedDocument source(request.config);
    InstallerConfig config;
    const bool loaded = reportDocument(source, config, found);
    // When the document does not load, settings stays empty, so the loops over it do nothing and
    // no setting is blamed for a document that could not be read.
    ScriptOutcome outcome = loaded ? ScriptOutcome::filled : ScriptOutcome::leftUndone;
    std::vector<Setting> settings;
    if (loaded) {
        for (const ProductPlaceholder& pair : productPlaceholders) {
            settings.push_back(settingOf(config, pair.settingName));
            if (settings.back().state != SettingState::set) outcome = ScriptOutcome::leftUndone;
        }
    }
    // With a script, its report decides instead: a missing setting, or one that holds what
    // is not text, leaves something undone only where its placeholder occurs.
    std::vector<bool> used(settings.size(), true);
    // Stays unknown when only the settings are checked, as there is then no script whose encoding
    // or kind could decide how a value lands.
    ValueTarget target = ValueTarget::unknown;
    if (request.script) {
        found.file(encodeText(*request.script));
        // The script is reported on even if the document did not load; the null pointer tells
        // reportScript that there are no settings to fill it with.
        const ScriptReport report = reportScript(*request.script, loaded ? &config : nullptr, request.build, found);
        outcome = report.outcome;
        used = report.used;
        target = targetOf(*request.script, report.encoding);
    }
    bool values = true;
    const std::string document = encodeText(request.config);
    // The same index means the same placeholder in productPlaceholders, settings and used, so used
    // needs an entry for each placeholder, also when it comes from the script's report.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const ProductPlaceholder& pair = productPlaceholders[i];
        reportSetting(document, config, pair.settingName, settings[i], std::string(pair.placeholder) + " stays",
                      NameSource::instconf, used[i], found);
        // reportValue stands left of && on purpose: with values first, one bad value would
        // short-circuit the call and the problems of the later settings would go unreported.
        values = !reportValue(document, config, pair.settingName, settings[i], target, used[i], found) && values;
    }
    // Comes after the script's report and overrides it: a script whose placeholders would all be
    // filled is still left undone if a value that lands in it is not text.
    if (!values) outcome = ScriptOutcome::leftUndone;
    found.detail(verdict(outcome));
    const bool whole = outcome == ScriptOutcome::filled;
    if (!request.run && !request.diff) return whole ? wholeJobDone : somethingLeft;
    // fillBeyondReport is called before whole is tested, so a partial fill is also run or shown.
    // whole then still decides: an exact run of a partial fill gives somethingLeft.
    return fillBeyondReport(request, source, loaded ? &config : nullptr, whole, found, diff) && whole
               ? wholeJobDone
               : somethingLeft;
}

// What instconf would do with the output file, by the writer's own decision, and what the
// system would refuse of a write of newSize bytes; the folder that it would make a new one
// in must be there.
bool reportOutput(const WideString& outputPath, std::uint64_t newSize, Findings& found) {
    const std::string name = encodeText(outputPath);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    // A bare name such as out.txt has an empty parent path and means the current folder, so it
    // skips this test. With the error_code overload a folder that cannot be examined gives false
    // instead of an exception, and is reported as not there.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        found.error(FindingCode::outputNotWritable, name, 0,
                    "cannot be written: there is no folder " + folder.u8string() + whereRelative(outputPath));
        return false;
    }
    const RewritePlan plan = planRewrite(outputPath);
    const std::vector<std::string> obstacles = writeObstacles(outputPath, newSize);
    // A refusal is one error with the obstacles as notes beneath it. Without a refusal each
    // obstacle is an error of its own, and a single one makes the result false.
    if (plan.method == RewriteMethod::refused) {
        found.error(FindingCode::outputNotWritable, name, 0, "cannot be written: " + plan.reason);
        for (const std::string& obstacle : obstacles) found.note(FindingCode::outputNotWritable, name, 0, obstacle);
        return false;
    }
    for (const std::string& obstacle : obstacles) {
        found.error(FindingCode::outputNotWritable, name, 0, "cannot be written: " + obstacle);
    }
    return obstacles.empty();
}

// A NAME that looks like a file, and an OUTFILE that names a setting: given the wrong way round.
bool looksLikeAFile(const WideString& text) {
    // A dot or a slash of either kind is enough, so out.txt matches, but so would a setting name
    // with a dot in it. That is why reportSwappedQuery also asks the document before it relies on
    // this.
    return text.find_first_of(u"./\\") != WideString::npos;
}

// -getconfigure's arguments the wrong way round: the document not first, or the name and
// the output file swapped. Nothing is run then.
bool reportSwappedQuery(const CheckRequest& request, Findings& found) {
    // Also protects the dereferences of request.output below: with --get there is no output file.
    if (!request.instconfLine) return false;
    InstallerConfig config;
    // This load gets no Findings, so a failure is silent here; checkQuery loads the document again
    // and reports on it if the arguments are not swapped.
    if (!loadInstallerDocument(request.config, config)) {
        for (const WideString* other : {&request.name, &*request.output}) {
            if (!isInstallerDocument(*other)) continue;
            found.error(FindingCode::argumentsSwapped, "", 0,
                        "the arguments are the wrong way round: " + encodeText(*other) +
                            " is the document, and the document comes first (-getconfigure CONFIG NAME OUTFILE)");
            return true;
        }
        return false;
    }
    // All three signs must agree: the name is no setting, it looks like a file, and the output is
    // a setting. A name the document knows is accepted even if it looks like a file, and a setting
    // with an empty value still counts as known.
    if (settingOf(config, request.name).state != SettingState::missing || !looksLikeAFile(request.name) ||
        settingOf(config, *request.output).state == SettingState::missing) {
        return false;
    }
    found.error(FindingCode::argumentsSwapped, "", 0,
                "the arguments are the wrong way round: " + encodeText(*request.output) + " is a setting and " +
                    encodeText(request.name) +
                    " looks like a file; the name comes before the output file (-getconfigure CONFIG NAME OUTFILE)");
    return true;
}

int checkQuery(const CheckRequest& request, Findings& found, std::ostream& diff) {
    // Asked before the document is reported on, so swapped arguments give one error about their
    // order rather than errors about a wrong document or name.
    if (reportSwappedQuery(request, found)) return usageError;
    InstallerConfig config;
    const ServedDocument source(request.config);
    bool whole = reportDocument(source, config, found);
    if (whole && request.name.empty()) {
        found.error(FindingCode::settingNameEmpty, "", 0, "the setting name is empty: -getconfigure does nothing");
        whole = false;
    } else if (whole) {
        const Setting setting = settingOf(config, request.name);
        const std::string document = encodeText(request.config);
        reportSetting(document, config, request.name, setting, "-getconfigure would write an empty file",
                      NameSource::user, true, found);
        whole = setting.state == SettingState::set;
        // As in checkFill, reportValue comes first so that its findings appear even when the
        // setting's state has already made whole false.
        whole = !reportValue(document, config, request.name, setting, ValueTarget::file, true, found) && whole;
    }
    // Not the same as whole: a missing setting makes whole false, yet instconf would still write
    // an empty file. The diff and the run therefore go on with an empty value.
    const bool loaded = config.isLoaded() && !request.name.empty();
    const std::string value = loaded ? encodeText(config.getAppConfigure(request.name)) : std::string();
    // With --run, what lands decides the write: another program that held the file when it
    // was asked may let it go while instconf waits for it, and what was said of the write
    // then stays as a note.
    Findings predicted;
    // --get writes no file, so writable is true without a check. Only --run puts the findings
    // aside in predicted; for the plain report and --diff they count at once.
    const bool writable = !request.output || reportOutput(*request.output, value.size(), request.run ? predicted : found);
    // Brings the put-aside findings into the report. After an exact run they all become notes,
    // since an error left among them would make runChecker fail a run that succeeded. Without
    // --run there are none to bring.
    const auto keepPrediction = [&](bool disproved) {
        for (Finding finding : predicted.ordered()) {
            if (disproved) finding.severity = Severity::note;
            found.add(std::move(finding));
        }
    };
    found.detail(whole && writable ? "instconf would do the whole job" : "instconf would leave something undone");
    if (!request.run && !request.diff) return whole && writable ? wholeJobDone : somethingLeft;
    const std::string name = encodeText(*request.output);
    if (!loaded || request.output->empty()) {
        keepPrediction(false);
        reportNotRun(name, request, "it would change nothing, as said above", found);
        return somethingLeft;
    }
    if (request.diff) {
        // Only a refusal stops the diff. With mere obstacles the change is still shown, and
        // writable being false gives somethingLeft.
        if (planRewrite(*request.output).method == RewriteMethod::refused) {
            reportNotRun(name, request, "it would not write it, as said above", found);
            return somethingLeft;
        }
        showOutputChange(name, readWholeFile(*request.output), value, found, diff);
        return whole && writable ? wholeJobDone : somethingLeft;
    }
    const DocumentPipe served = source.serve();
    const ArgumentList line = {u"-getconfigure", served.path(), request.name, *request.output};
    // The run has to come before keepPrediction, which needs its result to choose the severity of
    // the earlier findings.
    const bool exact = reportRun(line, *request.output, value, planRewrite(*request.output), found);
    keepPrediction(exact);
    // writable is left out here, because the run has shown whether the write worked; whole still
    // counts, so an exact write of an unset setting is not the whole job.
    return reportRunVerdict(exact, whole, found) ? wholeJobDone : somethingLeft;
}

int checkInstaller(const CheckRequest& request, Findings& found) {
    InstallerConfig config;
    // A temporary is enough here, unlike in checkFill and checkQuery: nothing is run afterwards
    // that would need the document served again.
    if (!reportDocument(ServedDocument(request.config), config, found)) return somethingLeft;
    return reportInstaller(config, request.installer, found) ? wholeJobDone : somethingLeft;
}

int listConfig(const WideString& configPath, Findings& found) {
    InstallerConfig config;
    if (!reportDocument(ServedDocument(configPath), config, found)) return somethingLeft;
    return listSettings(config, found) ? wholeJobDone : somethingLeft;
}

int check(const CheckRequest& request, Findings& found, std::ostream& diff) {
    switch (request.kind) {
        case CheckRequest::Kind::fill: return checkFill(request, found, diff);
        case CheckRequest::Kind::query: return checkQuery(request, found, diff);
        case CheckRequest::Kind::list: return listConfig(request.config, found);
        case CheckRequest::Kind::installer: return checkInstaller(request, found);
        case CheckRequest::Kind::help:
        case CheckRequest::Kind::version:
        case CheckRequest::Kind::mistake: break;
    }
    // Meant for mistake alone: runChecker answers help and version before it calls check, and they
    // are named in the switch to keep it complete.
    found.error(FindingCode::argumentMistake, "", 0, request.mistake);
    return usageError;
}

}  // namespace

int runChecker(const ArgumentList& arguments, std::ostream& out, std::ostream& err, std::ostream& diff) {
    const CheckRequest request = readCheckArguments(arguments);
    if (request.kind == CheckRequest::Kind::help) {
        out << usage;
        return wholeJobDone;
    }
    if (request.kind == CheckRequest::Kind::version) {
        out << "instconf-check " << INSTCONF_VERSION << "\n";
        return wholeJobDone;
    }
    Findings found;
    int status = check(request, found, diff);
    // An error is what fails the check, and a failed check names its error.
    if (status == wholeJobDone && found.count(Severity::error) != 0) status = somethingLeft;
    // Makes up an error when a failure has none. A fill that ends in nothingToFill without an
    // error, for example, gets its verdict, the last detail, as the error, so the order in which
    // details are added matters. usageError passes both adjustments unchanged.
    if (status == somethingLeft && found.count(Severity::error) == 0) {
        const std::vector<std::string>& details = found.details();
        found.error(FindingCode::unfinished, "", 0, details.empty() ? "something is left undone" : details.back());
    }
    // For --list and --get the values are the answer itself, and reportSetting files a set value
    // as a detail, so without this they would print no value unless asked to be verbose.
    const bool showDetails = request.kind == CheckRequest::Kind::list ||
                             (request.kind == CheckRequest::Kind::query && !request.output);
    // The checker's own mistakes go where a shell shows them, with the usage, unless a tool reads the report.
    const bool toErr = status == usageError && request.style.format == ReportFormat::human;
    printFindings(found, status, request.style, showDetails, toErr ? err : out);
    // Swapped arguments also end in usageError and go to err, but their kind is not mistake, so
    // they get their one error without the usage text.
    if (request.kind == CheckRequest::Kind::mistake && request.style.format == ReportFormat::human) err << usage;
    return status;
}

}  // namespace instconf
