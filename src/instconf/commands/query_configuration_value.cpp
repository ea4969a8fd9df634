#include "instconf/commands/query_configuration_value.h"

#include "instconf/config/installer_config.h"
#include "instconf/support/input_file.h"
#include "instconf/support/text_file.h"
#include "instconf/support/utf8.h"

namespace instconf {

CommandResult queryConfigurationValue(const WideString& configPath, const WideString& settingName,
                                      const WideString& outputPath) {
    using Fault = CommandResult::Fault;
    if (!isFileReadable(configPath)) return notDone(Fault::document, "the document is missing, or may not be read");
    if (settingName.empty()) return notDone(Fault::arguments, "the setting's name is empty");
    if (outputPath.empty()) return notDone(Fault::arguments, "the output's name is empty");
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return notDone(Fault::document, whyNotLoaded(config.loadReport()));

    // The writer replaces an existing output file whole, so nothing is removed first.
    WriteFailure failure;
    if (writeTextFile(outputPath, config.getAppConfigure(settingName), &failure)) return {};
    return notDone(failure.refused ? Fault::refused : Fault::writeFailed, failure.reason);
}

CommandResult queryConfigurationValue(const std::string& configPath, const std::string& settingName,
                                      const std::string& outputPath) {
    return queryConfigurationValue(decodeText(configPath), decodeText(settingName), decodeText(outputPath));
}

CommandResult queryConfigurationValue(const std::vector<WideString>& arguments) {
    if (arguments.size() != 4) {
        return notDone(CommandResult::Fault::arguments,
                       "-getconfigure takes a document, a setting's name and an output");
    }
    return queryConfigurationValue(arguments[1], arguments[2], arguments[3]);
}

}  // namespace instconf
