#include "instconf/commands/query_configuration_value.h"

#include "instconf/commands/not_done.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/input_file.h"
#include "instconf/support/text_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

CommandResult writeValue(const WideString& configPath, const WideString& settingName, const WideString& outputPath) {
    using Fault = CommandResult::Fault;
    if (auto refused = notASystemPath({{configPath, "the document's path"}, {outputPath, "the output's path"}})) {
        return *refused;
    }
    std::string why;
    if (!isFileReadable(configPath, &why)) return notDone(Fault::document, "the document cannot be read: " + why);
    if (settingName.empty()) return notDone(Fault::arguments, "the setting's name is empty");
    if (outputPath.empty()) return notDone(Fault::arguments, "the output's name is empty");
    InstallerConfig config;
    config.load(configPath);
    if (!config.isLoaded()) return notLoaded(config.loadReport());

    // The writer replaces an existing output file whole, so nothing is removed first.
    WriteFailure failure;
    if (writeTextFile(outputPath, config.getAppConfigure(settingName), &failure)) return {};
    return notDone(failure.refused ? Fault::refused : Fault::writeFailed, failure.reason);
}

}  // namespace

CommandResult queryConfigurationValue(const WideString& configPath, const WideString& settingName,
                                      const WideString& outputPath) {
    return withoutExceptions([&] { return writeValue(configPath, settingName, outputPath); });
}

CommandResult queryConfigurationValue(const std::string& configPath, const std::string& settingName,
                                      const std::string& outputPath) {
    return withoutExceptions([&] {
        if (!isSystemPath(configPath) || !isSystemPath(outputPath)) {
            return notDone(CommandResult::Fault::arguments, "a path is not valid UTF-8");
        }
        return writeValue(decodeText(configPath), decodeText(settingName), decodeText(outputPath));
    });
}

CommandResult queryConfigurationValue(const std::vector<WideString>& arguments) {
    if (arguments.size() == 4) return queryConfigurationValue(arguments[1], arguments[2], arguments[3]);
    return withoutExceptions([] {
        return notDone(CommandResult::Fault::arguments, "-getconfigure takes a document, a setting's name and an output");
    });
}

}  // namespace instconf
