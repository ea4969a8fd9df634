/*
 * Answers application settings by running the general lookup on one fixed component.
 */
#include "instconf/config/installer_config.h"

namespace instconf {

WideString InstallerConfig::getAppConfigure(const WideString& settingName) const {
    return getConfigure(appConfigComponent, settingName);
}

}  // namespace instconf
