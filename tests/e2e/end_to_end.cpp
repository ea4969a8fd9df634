#include "end_to_end.h"

namespace instconf::test {

namespace fs = std::filesystem;

ProcessResult EndToEnd::run(const std::vector<std::string>& arguments, ProcessOptions options) const {
    std::vector<std::string> command = GetParam().command;
    command.insert(command.end(), arguments.begin(), arguments.end());
    options.workingDirectory = dir().string();
    return runProcess(command, options);
}

ProcessResult EndToEnd::check(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = GetParam().checker;
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.workingDirectory = dir().string();
    ProcessResult result = runProcess(command, options);
    // The report's lines end as the platform's do: CR LF on Windows.
    for (std::size_t at; (at = result.output.find("\r\n")) != std::string::npos;) result.output.erase(at, 1);
    return result;
}

std::string binaryName(const ::testing::TestParamInfo<Binary>& info) { return info.param.name; }

std::string exampleConfig() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "installer.xml"); }

std::string exampleScript() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "setup.nsi.in"); }

std::string appConfig(const std::string& items) {
    return "<installer><component cid=\"com.installer.appconfigures\">" + items + "</component></installer>";
}

}  // namespace instconf::test
