#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instconf/check/findings.h"
#include "instconf/check/version_resource.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class InstallerConfig;

// The fields of a version resource that stand for a setting, in the order they are shown.
struct VersionField {
    const char* field;            // "ProductName"
    const char16_t* settingName;  // "ns_app_displayname"
};
extern const std::vector<VersionField> versionFields;

// Why a field's text is not the setting's value as makensis makes it (meantText: "$\""
// as ", "$$" as $), in a few words ("cut short", "a placeholder left"); empty when it is
// that text. set: the document has the setting.
std::string fieldDifference(const WideString& field, const WideString& value, bool set = true);

// The numbers of the version that value names: the one to four numbers parted by dots
// that it starts with ("3.2.1-beta" names 3.2.1), capped far above 16 bits; none when it
// starts with no number.
std::optional<std::vector<std::uint64_t>> namedVersion(const WideString& value);

// Why the fixed version is not the version that value names ("a number wrapped": the fixed
// part keeps 16 bits of each, so 65536 becomes 0); a version of fewer than four numbers
// says nothing of the others (makensis takes only X.X.X.X, so the script adds them). Empty
// when it is, and for a value that names no version.
std::string fixedVersionDifference(const VersionResource::Version& fixed, const WideString& value);

// "CONFIG --installer SETUP.EXE": each field of the installer's version resource beside the
// setting it stands for, every language's table, and the fixed product version against a
// version X.X.X.X. True when no field that the installer has differs from its setting.
bool reportInstaller(const InstallerConfig& config, const WideString& installerPath, Findings& found);

}  // namespace instconf
