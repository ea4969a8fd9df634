#include "instconf/check/checker.h"

#include <filesystem>
#include <string>

#include "instconf/check/script_report.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/file_system.h"
#include "instconf/support/text_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

constexpr char usage[] =
    "Usage: instconf-check CONFIG [TEXTFILE]\n"
    "       instconf-check CONFIG --get NAME\n"
    "Says what 'instconf -nsconfig CONFIG TEXTFILE' or 'instconf -getconfigure CONFIG NAME FILE'\n"
    "would do, and why. Changes no file.\n"
    "Exit status: 0 when instconf would do the whole job, 1 when something would be left\n"
    "undone, 2 on a usage error.\n";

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

// A document saved as UTF-16 fails as XML in ways that do not say so.
std::string utf16Hint(const WideString& path) {
    return beginsAsUtf16(path) ? " (the file looks like UTF-16; instconf reads the document as UTF-8)" : "";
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
            out << name << ": the top-level element is not \"installer\" (names are case-sensitive)" << utf16Hint(path)
                << "\n";
            return false;
    }
    if (config.findComponent(appConfigComponent) == nullptr) {
        out << name << ": no element \"component\" with cid=\"" << encodeText(appConfigComponent)
            << "\" under \"installer\" (names and ids are case-sensitive)\n";
    }
    return true;
}

enum class SettingState { set, missing, withoutValue, empty };

struct Setting {
    SettingState state;
    WideString value;
};

// Read as instconf reads it: the first item of the name decides.
Setting settingOf(const InstallerConfig& config, const WideString& name) {
    const ConfigItem item = config.findItem(appConfigComponent, name);
    if (item.empty()) return {SettingState::missing, {}};
    const auto value = item.find(u"value");
    if (value == item.end()) return {SettingState::withoutValue, {}};
    if (value->second.empty()) return {SettingState::empty, {}};
    return {SettingState::set, value->second};
}

// "ns_app_version = "3.2.1.0"", or what is wrong with it followed by consequence.
std::string settingLine(const WideString& name, const Setting& setting, const std::string& consequence) {
    const std::string shown = encodeText(name);
    switch (setting.state) {
        case SettingState::set: return shown + " = \"" + encodeText(setting.value) + "\"";
        case SettingState::missing: return shown + " is missing: " + consequence;
        case SettingState::withoutValue: return shown + " has no \"value\" attribute: " + consequence;
        case SettingState::empty: return shown + " is empty: " + consequence;
    }
    return shown;
}

int checkFill(const WideString& configPath, const WideString* scriptPath, std::ostream& out) {
    InstallerConfig config;
    const bool loaded = reportDocument(configPath, config, out);
    bool whole = loaded;
    if (loaded) {
        for (const ProductPlaceholder& pair : productPlaceholders) {
            const Setting setting = settingOf(config, pair.settingName);
            whole = whole && setting.state == SettingState::set;
            out << settingLine(pair.settingName, setting, std::string(pair.placeholder) + " stays") << "\n";
        }
    }
    // A script decides alone: a setting whose placeholder it lacks leaves nothing of it undone.
    if (scriptPath != nullptr) whole = reportScript(*scriptPath, loaded ? &config : nullptr, out);
    out << (whole ? "instconf would do the whole job\n" : "instconf would leave something undone\n");
    return whole ? wholeJobDone : somethingLeft;
}

int checkQuery(const WideString& configPath, const WideString& name, std::ostream& out) {
    InstallerConfig config;
    bool whole = reportDocument(configPath, config, out);
    if (whole && name.empty()) {
        out << "the setting name is empty: -getconfigure does nothing\n";
        whole = false;
    } else if (whole) {
        const Setting setting = settingOf(config, name);
        whole = setting.state == SettingState::set;
        out << settingLine(name, setting, "-getconfigure would write an empty file") << "\n";
    }
    out << (whole ? "instconf would do the whole job\n" : "instconf would leave something undone\n");
    return whole ? wholeJobDone : somethingLeft;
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
    if (arguments.size() == 3 && arguments[1] == u"--get" && !isOption(arguments[0])) {
        return checkQuery(arguments[0], arguments[2], out);
    }
    if ((arguments.size() == 1 || arguments.size() == 2) && !isOption(arguments[0]) &&
        (arguments.size() == 1 || !isOption(arguments[1]))) {
        return checkFill(arguments[0], arguments.size() == 2 ? &arguments[1] : nullptr, out);
    }
    err << usage;
    return usageError;
}

}  // namespace instconf
