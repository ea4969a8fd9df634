#pragma once

#include "instconf/config/config_reader.h"

namespace instconf {

// The component that holds the application's own settings.
constexpr char16_t appConfigComponent[] = u"com.installer.appconfigures";

class InstallerConfig : public ConfigReader {
public:
    // The value of the application setting settingName ("ns_app_version"), or "".
    WideString getAppConfigure(std::u16string_view settingName) const {
        return getConfigure(appConfigComponent, settingName);
    }
};

}  // namespace instconf
