/*
 * Checks a built installer against the configuration it came from. The version resource is read
 * once; its fixed product version goes through fixedVersionDifference, then the listed fields of
 * each string table go through fieldDifference. Both give a reason in words, and an empty reason
 * means a match. A reason becomes an error and turns the result false, while something the
 * installer lacks is only noted and leaves the result as it was.
 */
#include "instconf/check/installer_report.h"

#include <algorithm>

#include "instconf/check/compiled_text.h"
#include "instconf/check/setting_report.h"
#include "instconf/check/shown_text.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

std::string shown(const WideString& text) { return "\"" + encodeText(text) + "\""; }

std::string versionText(const VersionResource::Version& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

bool startsWith(const WideString& text, const WideString& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

}  // namespace

// Two fields stand for ns_app_version, so one wrong version can be reported twice for each table.
const std::vector<VersionField> versionFields = {
    {"ProductName", u"ns_app_displayname"}, {"InternalName", u"ns_app_internalname"},
    {"ProductVersion", u"ns_app_version"},  {"FileVersion", u"ns_app_version"},
    {"CompanyName", u"ns_app_publisher"},   {"LegalCopyright", u"ns_app_legal"},
};

// The order of the tests decides which reason is given, since a text can fit several. Equality
// comes first, so a value that itself contains placeholder text still matches. A leftover
// placeholder is named even when the setting is not set.
std::string fieldDifference(const WideString& field, const WideString& setting, bool set) {
    const WideString value = meantText(setting);
    if (field == value && set) return "";
    for (const ProductPlaceholder& pair : productPlaceholders) {
        if (encodeText(field).find(pair.placeholder) != std::string::npos) return "a placeholder left";
    }
    if (!set) return "the document does not set it";
    // Must come before the startsWith test: every text starts with the empty one, so an empty
    // field would be called cut short.
    if (field.empty()) return "empty";
    if (field == compiledText(setting)) return "its $$ shown as two: VIAddVersionKey takes a $ as it is";
    if (startsWith(value, field)) return "cut short";
    WideString latin1;  // the value's UTF-8, a character for each byte
    // The unsigned char matters: a signed byte above 0x7F would widen to 0xFFxx. For example, é is
    // C3 A9 in UTF-8 and becomes the two characters U+00C3 and U+00A9.
    for (const unsigned char byte : encodeText(value)) latin1 += char16_t(byte);
    if (field == latin1) return "re-encoded: its UTF-8 read as Latin-1";
    // Each replaced UTF-16 unit leaves one "?", so the lengths must agree: "Caf?" fits "Café".
    // Equal texts have returned by now, so a fit means at least one character was replaced.
    bool questionMarks = field.size() == value.size();
    for (std::size_t i = 0; questionMarks && i < field.size(); ++i) {
        questionMarks = field[i] == value[i] || (field[i] == u'?' && value[i] > 0x7F);
    }
    if (questionMarks) return "re-encoded: characters beyond ASCII became \"?\"";
    return "another value";
}

std::optional<std::vector<std::uint64_t>> namedVersion(const WideString& value) {
    std::vector<std::uint64_t> numbers;
    const auto isDigit = [&](std::size_t at) { return at < value.size() && value[at] >= u'0' && value[at] <= u'9'; };
    // The step skips the dot that kept the loop going. "1.2." gives 1 and 2, because no digit
    // follows the last dot, and a fifth number is never read.
    for (std::size_t at = 0; numbers.size() < 4 && isDigit(at); at += 1) {
        std::uint64_t number = 0;
        // The cap is applied after every digit, so the next multiplication by ten cannot overflow
        // 64 bits however many digits there are.
        for (; isDigit(at); ++at) number = std::min<std::uint64_t>(number * 10 + (value[at] - u'0'), 1ull << 40);
        numbers.push_back(number);
        if (at >= value.size() || value[at] != u'.') break;
    }
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

std::string fixedVersionDifference(const VersionResource::Version& fixed, const WideString& value) {
    const std::optional<std::vector<std::uint64_t>> numbers = namedVersion(value);
    if (!numbers) return "";
    bool wrapped = false;
    // Only the numbers that the value names are compared: "1.2" accepts a fixed 1.2.0.7.
    for (std::size_t i = 0; i < numbers->size(); ++i) {
        if ((*numbers)[i] == fixed[i]) continue;
        // 65537 keeps 1 in its low 16 bits, so a fixed 1 counts as wrapped. The loop goes on,
        // because a later number that differs outright makes it another version.
        if ((*numbers)[i] > 0xFFFF && ((*numbers)[i] & 0xFFFF) == fixed[i]) {
            wrapped = true;
            continue;
        }
        return "another version";
    }
    return wrapped ? "a number wrapped: the fixed part keeps 16 bits of each, so 65536 becomes 0" : "";
}

bool reportInstaller(const InstallerConfig& config, const WideString& installerPath, Findings& found) {
    const std::string name = encodeText(installerPath);
    std::string failure;
    const std::optional<VersionResource> resource = readVersionResource(installerPath, failure);
    if (!resource) {
        found.error(FindingCode::installerUnreadable, name, 0, failure);
        return false;
    }
    bool carried = true;
    const WideString version = config.getAppConfigure(u"ns_app_version");
    if (!resource->productVersion) {
        found.note(FindingCode::installerFieldMissing, name, 0, "not in the installer: the fixed ProductVersion");
    } else if (const std::string difference = fixedVersionDifference(*resource->productVersion, version);
               !difference.empty()) {
        found.error(FindingCode::installerFieldDiffers, name, 0,
                    "the fixed ProductVersion " + versionText(*resource->productVersion) + " differs from ns_app_version " +
                        shown(version) + ": " + difference);
        carried = false;
    } else {
        // An empty difference also covers a value that names no version or fewer than four
        // numbers, so the detail tells these cases apart.
        const std::optional<std::vector<std::uint64_t>> named = namedVersion(version);
        found.detail(name + ": the fixed ProductVersion " + versionText(*resource->productVersion) +
                     (!named               ? " (ns_app_version names no version)"
                      : named->size() == 4 ? " is ns_app_version"
                                           : " is ns_app_version " + shown(version) + " in the numbers that it names"));
    }
    for (const VersionResource::StringTable& table : resource->tables) {
        const std::string where = "[" + table.language + "]: ";
        for (const VersionField& field : versionFields) {
            const Setting setting = settingOf(config, field.settingName);
            // Null means the table lacks the key, which is only noted; a key with an empty text is
            // still compared.
            const WideString* text = nullptr;
            // The search runs to the end, so the last entry counts if a key occurs twice.
            for (const auto& [key, value] : table.strings) {
                if (key == field.field) text = &value;
            }
            if (text == nullptr) {
                found.note(FindingCode::installerFieldMissing, name, 0,
                           where + "not in the installer: " + field.field + " (" + encodeText(field.settingName) + ")");
                continue;
            }
            // A field that the installer has while its setting is not set gives a reason too, and
            // so fails the check.
            const std::string difference = fieldDifference(*text, setting.value, setting.state == SettingState::set);
            const std::string shownField = where + field.field + " \"" + shownText(*text) + "\"";
            if (difference.empty()) {
                found.detail(name + " " + shownField + " is " + encodeText(field.settingName));
                continue;
            }
            found.error(FindingCode::installerFieldDiffers, name, 0,
                        shownField + " differs from " + encodeText(field.settingName) + " \"" +
                            shownText(setting.value) + "\": " + difference);
            carried = false;
        }
    }
    // Without tables the loop above compared nothing, so the result still rests on the fixed
    // version alone.
    if (resource->tables.empty()) {
        found.note(FindingCode::installerFieldMissing, name, 0, "not in the installer: a table of strings");
    }
    found.detail(carried ? "the installer carries the settings as written"
                         : "the installer does not carry the settings as written");
    return carried;
}

}  // namespace instconf
