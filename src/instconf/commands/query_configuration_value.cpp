/*
 * Runs one query from argument check to output, with every check that can return false placed
 * before the write, so a failed query leaves the output as it was.
 */
#include "instconf/commands/query_configuration_value.h"

#include "instconf/config/installer_config.h"
#include "instconf/support/input_file.h"
#include "instconf/support/text_file.h"

namespace instconf {

bool queryConfigurationValue(const std::vector<WideString>& arguments) {
    // The command's own word is at index 0, so three operands make four.
    if (arguments.size() != 4) return false;
    const WideString& configPath = arguments.at(1);
    const WideString& settingName = arguments.at(2);
    const WideString& outputPath = arguments.at(3);

    if (!isFileReadable(configPath)) return false;
    if (settingName.empty() || outputPath.empty()) return false;
    InstallerConfig config;
    config.load(configPath);
    // Without this check, a document that failed to load could pass for one that lacks the
    // setting.
    if (!config.isLoaded()) return false;

    // The writer replaces an existing output file whole, so nothing is removed first.
    writeTextFile(outputPath, config.getAppConfigure(settingName));
    return true;
}

}  // namespace instconf
