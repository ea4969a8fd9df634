/*
 * Gives the end-to-end tests their process runner and the documents, scripts and report readers
 * they share. EndToEnd::run and check put the arguments after the command of the build under test,
 * force the working directory to the test's own folder and go through one RunLog per test. The log
 * gathers a description of each run, and TearDown prints them if the test has failed. The free
 * functions keep no state: they reduce reports, resources and folders to values a test can
 * compare.
 */
#include "end_to_end.h"

#include <utility>

#include "instconf/support/temporary_name.h"

namespace instconf::test {

namespace fs = std::filesystem;

ProcessResult RunLog::run(const std::vector<std::string>& command, const ProcessOptions& options) {
    ProcessResult result = runProcess(command, options);
    // Taken only once the process has ended, so that runs from several threads overlap for real;
    // the log is therefore in order of finishing, not of starting.
    const std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(describeRun(command, result));
    return result;
}

void RunLog::showIfFailed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A failure is added only to a test that already has one, so the log never turns a passing
    // test into a failing one.
    if (!::testing::Test::HasFailure() || runs_.empty()) return;
    std::string text = "the runs of this test, with what each wrote:\n";
    for (const std::string& run : runs_) text += run;
    ADD_FAILURE() << text;
}

void EndToEnd::TearDown() {
    log_.showIfFailed();
    TempDirTest::TearDown();
}

ProcessResult EndToEnd::run(const std::vector<std::string>& arguments, ProcessOptions options) const {
    std::vector<std::string> command = GetParam().command;
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Replaces whatever folder the caller's options named.
    options.workingDirectory = dir().string();
    return log_.run(command, options);
}

ProcessResult EndToEnd::check(const std::vector<std::string>& arguments, ProcessOptions options) const {
    std::vector<std::string> command = GetParam().checker;
    command.insert(command.end(), arguments.begin(), arguments.end());
    options.workingDirectory = dir().string();
    ProcessResult result = log_.run(command, options);
    // The report's lines end as the platform's do: CR LF on Windows.
    std::string output;
    // Drops a CR only where an LF follows: "a\r\nb" becomes "a\nb", while a lone CR, even as the
    // last byte, stays.
    for (std::size_t i = 0; i < result.output.size(); ++i) {
        if (result.output.compare(i, 2, "\r\n") != 0) output += result.output[i];
    }
    result.output = std::move(output);
    return result;
}

std::string binaryName(const ::testing::TestParamInfo<Binary>& info) { return info.param.name; }

std::string causes(const std::string& report) {
    std::string kept;
    for (std::size_t start = 0; start < report.size();) {
        // Without a further line feed, find gives npos and min picks the report's end, so an
        // unfinished last line is kept too and gains a line feed.
        const std::size_t end = std::min(report.find('\n', start), report.size());
        std::string line = report.substr(start, end - start);
        start = end + 1;
        for (const char* severity : {": error: ", ": warning: ", ": note: "}) {
            const std::size_t at = line.find(severity);
            const std::size_t code = line.rfind(" [IC");
            // Both marks must be there, the severity first: "a.xml:3: error: bad [IC1]" becomes
            // "a.xml:3: bad", and a line without a code passes unchanged.
            if (at == std::string::npos || code == std::string::npos || code < at) continue;
            line = line.substr(0, at) + ": " + line.substr(at + std::string(severity).size(), code - at - std::string(severity).size());
            break;
        }
        kept += line + "\n";
    }
    return kept;
}

std::string exampleConfig() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "installer.xml"); }

std::string fixedProductVersion(const std::string& bytes) {
    // The signature as it lies in memory, lowest byte first; the first match counts.
    const std::size_t signature = bytes.find("\xBD\x04\xEF\xFE");
    // The last byte read below is at signature + 23.
    if (signature == std::string::npos || signature + 24 > bytes.size()) return "";
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const std::size_t product = signature + 16;  // after the structure's version and the file version
    return std::to_string(word(product + 2)) + "." + std::to_string(word(product)) + "." +
           std::to_string(word(product + 6)) + "." + std::to_string(word(product + 4));
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        // Judges the last path component alone, but returns the path relative to folder, so that a
        // caller can join the two again to remove the file.
        if (isTemporaryName(fromFsPath(entry.path().filename()))) {
            names.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    return names;
}

std::string exampleScript() { return *readBytes(fs::path(INSTCONF_EXAMPLES_DIR) / "setup.nsi.in"); }

std::string appConfig(const std::string& items) {
    return "<installer><component cid=\"com.installer.appconfigures\">" + items + "</component></installer>";
}

// The header's extern declaration gives these const arrays external linkage; without it they would
// be private to this source.
const char allFiveItems[] = R"(<item name="ns_app_displayname" value="Northwind Notes"/>)"
                            R"(<item name="ns_app_internalname" value="NorthwindNotes"/>)"
                            R"(<item name="ns_app_version" value="3.2.1.0"/>)"
                            R"(<item name="ns_app_publisher" value="Northwind GmbH"/>)"
                            R"(<item name="ns_app_legal" value="&#xA9; 2026 &#x2713;"/>)";

const char versionDocument[] =
    R"(<installer><component cid="com.installer.appconfigures"><item name="ns_app_version" value="3.2.1.0"/>)"
    "</component></installer>";
const char versionScript[] = "VIProductVersion \"PRODUCT_VERSION_VALUE\"\r\n";
const char versionFilled[] = "VIProductVersion \"3.2.1.0\"\r\n";

std::string whyStraceCannotRun() {
    // Really traces a trivial program, since an installed strace can still be refused ptrace.
    const ProcessResult result = runProcess({"strace", "-qq", "-o", "/dev/null", "true"});
    if (result.exitCode == 0) return {};
    return "strace cannot trace here (not installed, or ptrace is not allowed): " + result.output;
}

}  // namespace instconf::test
