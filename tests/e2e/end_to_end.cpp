#include "end_to_end.h"

namespace instconf::test {

namespace fs = std::filesystem;

ProcessResult EndToEnd::run(const std::vector<std::string>& arguments, ProcessOptions options) const {
    std::vector<std::string> command = GetParam().command;
    command.insert(command.end(), arguments.begin(), arguments.end());
    options.workingDirectory = dir().string();
    return runProcess(command, options);
}

std::string binaryName(const ::testing::TestParamInfo<Binary>& info) { return info.param.name; }

std::string exampleConfig() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "installer.xml"); }

std::string exampleScript() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "setup.nsi.in"); }

std::string appConfig(const std::string& items) {
    return "<installer><component cid=\"com.installer.appconfigures\">" + items + "</component></installer>";
}

}  // namespace instconf::test
