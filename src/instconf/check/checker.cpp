#include "instconf/check/checker.h"

#include <filesystem>
#include <string>

#include "instconf/check/script_report.h"
#include "instconf/check/setting_report.h"
#include "instconf/check/suggestion.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/installer_config.h"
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
    "Says what 'instconf -nsconfig CONFIG TEXTFILE' or 'instconf -getconfigure CONFIG NAME FILE'\n"
    "would do, and why; --list shows every setting. Changes no file.\n"
    "Exit status: 0 when instconf would do the whole job, 1 when something would be left\n"
    "undone or the filled script would not build as meant, 2 on a usage error.\n";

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
// in ways that do not say so.
std::string utf16Hint(const WideString& path) {
    if (unmarkedUtf16(path) == ScriptEncoding::bytes) return "";
    return " (the file looks like UTF-16 without a byte-order mark or an XML declaration; instconf reads the "
           "document as UTF-8)";
}

// How the document was read, when it is not plain UTF-8.
void reportEncoding(const std::string& name, const LoadReport& report, std::ostream& out) {
    switch (report.encoding) {
        case DocumentEncoding::utf8:
            break;
        case DocumentEncoding::utf16le:
        case DocumentEncoding::utf16be:
            out << name << ": read as " << encodingName(report.encoding) << "\n";
            break;
        case DocumentEncoding::latin1:
            out << name << ": read as ISO-8859-1, as its declaration says: it is not valid UTF-8\n";
            break;
    }
}

// The document as instconf loads it: true when instconf would go on from there.
bool reportDocument(const WideString& path, InstallerConfig& config, std::ostream& out) {
    const std::string name = encodeText(path);
    if (!isFileReadable(path)) {
        out << unreadableLine(path, InputFile(path).errorText()) << "\n";
        return false;
    }
    config.load(path);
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
                << utf16Hint(path) << "\n";
            return false;
        case LoadReport::Outcome::noInstaller:
            out << name << ": the top-level element is "
                << (report.reason.empty() ? "missing" : "\"" + report.reason + "\"") << ", not \"installer\""
                << (differsInCaseOnly(report.reason, "installer") ? " (names are case-sensitive)" : "")
                << utf16Hint(path) << "\n";
            return false;
    }
    if (config.findComponent(appConfigComponent) == nullptr) {
        out << name << ": no element \"component\" with cid=\"" << encodeText(appConfigComponent)
            << "\" under \"installer\" (names and ids are case-sensitive)" << componentHint(config) << "\n";
    }
    return true;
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

// A value that holds bytes that are not UTF-8 (a document in a legacy encoding that it does
// not declare): instconf passes them on as they are, which no reader of UTF-8 takes for
// text. True when the value has none.
bool reportUndecodable(const WideString& name, const Setting& setting, std::ostream& out) {
    std::string bytes;
    for (const char16_t unit : setting.value) {
        if (unit < 0xDC80 || unit > 0xDCFF) continue;
        static const char digits[] = "0123456789ABCDEF";
        bytes += std::string(bytes.empty() ? "" : " ") + digits[(unit >> 4) & 0xF] + digits[unit & 0xF];
    }
    if (bytes.empty()) return true;
    out << encodeText(name) << " holds bytes that are not UTF-8 (" << bytes
        << "): instconf passes them on as they are, into a UTF-16 script as U+FFFD (save the document as UTF-8, "
        << "or declare its encoding if it is ISO-8859-1)\n";
    return false;
}

int checkFill(const WideString& configPath, const WideString* scriptPath, std::ostream& out) {
    InstallerConfig config;
    const bool loaded = reportDocument(configPath, config, out);
    ScriptOutcome outcome = loaded ? ScriptOutcome::filled : ScriptOutcome::leftUndone;
    bool utf8 = true;  // no value holds bytes that are not UTF-8
    if (loaded) {
        for (const ProductPlaceholder& pair : productPlaceholders) {
            const Setting setting = settingOf(config, pair.settingName);
            if (setting.state != SettingState::set) outcome = ScriptOutcome::leftUndone;
            out << settingLine(config, pair.settingName, setting, std::string(pair.placeholder) + " stays",
                               NameSource::instconf)
                << "\n";
            utf8 = reportUndecodable(pair.settingName, setting, out) && utf8;
        }
    }
    // With a script, its report decides instead: a missing setting leaves something undone
    // only where its placeholder occurs, and the report counts what would remain.
    if (scriptPath != nullptr) outcome = reportScript(*scriptPath, loaded ? &config : nullptr, out);
    if (!utf8) outcome = ScriptOutcome::leftUndone;
    out << verdict(outcome) << "\n";
    return outcome == ScriptOutcome::filled ? wholeJobDone : somethingLeft;
}

// The folder that instconf would write a new file into: it must be there.
bool reportOutputFolder(const WideString& outputPath, std::ostream& out) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
    out << encodeText(outputPath) << ": cannot be written: there is no folder " << folder.u8string()
        << whereRelative(outputPath) << "\n";
    return false;
}

int checkQuery(const WideString& configPath, const WideString& name, const WideString* outputPath,
               std::ostream& out) {
    InstallerConfig config;
    bool whole = reportDocument(configPath, config, out);
    if (whole && name.empty()) {
        out << "the setting name is empty: -getconfigure does nothing\n";
        whole = false;
    } else if (whole) {
        const Setting setting = settingOf(config, name);
        whole = setting.state == SettingState::set;
        out << settingLine(config, name, setting, "-getconfigure would write an empty file", NameSource::user) << "\n";
        whole = reportUndecodable(name, setting, out) && whole;
    }
    if (outputPath != nullptr && !reportOutputFolder(*outputPath, out)) whole = false;
    out << (whole ? "instconf would do the whole job\n" : "instconf would leave something undone\n");
    return whole ? wholeJobDone : somethingLeft;
}

int listConfig(const WideString& configPath, std::ostream& out) {
    InstallerConfig config;
    if (!reportDocument(configPath, config, out)) return somethingLeft;
    return listSettings(config, out) ? wholeJobDone : somethingLeft;
}

bool isOption(const WideString& argument) { return argument.size() > 1 && argument[0] == u'-'; }

}  // namespace

int runChecker(const ArgumentList& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() == 1 && (arguments[0] == u"--help" || arguments[0] == u"-h")) {
        out << usage;
        return wholeJobDone;
    }
    if (arguments.size() == 1 && arguments[0] == u"--version") {
        out << "instconf-check " << INSTCONF_VERSION << "\n";
        return wholeJobDone;
    }
    // instconf's own command line, so that the check goes in front of the line a build has.
    if (arguments.size() == 3 && arguments[0] == u"-nsconfig") return checkFill(arguments[1], &arguments[2], out);
    if (arguments.size() == 4 && arguments[0] == u"-getconfigure") {
        return checkQuery(arguments[1], arguments[2], &arguments[3], out);
    }
    if (arguments.size() == 3 && arguments[1] == u"--get" && !isOption(arguments[0])) {
        return checkQuery(arguments[0], arguments[2], nullptr, out);
    }
    if (arguments.size() == 2 && arguments[1] == u"--list" && !isOption(arguments[0])) {
        return listConfig(arguments[0], out);
    }
    if ((arguments.size() == 1 || arguments.size() == 2) && !isOption(arguments[0]) &&
        (arguments.size() == 1 || !isOption(arguments[1]))) {
        return checkFill(arguments[0], arguments.size() == 2 ? &arguments[1] : nullptr, out);
    }
    err << usage;
    return usageError;
}

}  // namespace instconf
