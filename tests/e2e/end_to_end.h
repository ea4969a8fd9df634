#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "process.h"
#include "test_support.h"

namespace instconf::test {

// The runs of one test: each command, how it ended and what it wrote, Wine's standard
// error included, for the failure message of a test that fails. Runs may come from
// several threads at once.
class RunLog {
public:
    ProcessResult run(const std::vector<std::string>& command, const ProcessOptions& options);
    // Adds the runs to the current test's failures, if it has any.
    void showIfFailed() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> runs_;
};

// A test that runs one build of the tool as a real process in a fresh folder, which is the
// process's working directory, so that the names of the folder's files serve as arguments.
class EndToEnd : public TempDirTest, public ::testing::WithParamInterface<Binary> {
protected:
    void TearDown() override;

    ProcessResult run(const std::vector<std::string>& arguments, ProcessOptions options = {}) const;
    // Runs instconf-check of the same build the same way; its output with LF line ends.
    ProcessResult check(const std::vector<std::string>& arguments, ProcessOptions options = {}) const;

private:
    mutable RunLog log_;
};

std::string binaryName(const ::testing::TestParamInfo<Binary>& info);

// A report of instconf-check with each finding as the line that names its cause,
// "FILE:LINE: message" (its severity and code left out), and every other line as it is.
std::string causes(const std::string& report);

// The product version X.X.X.X in the fixed part of a version resource (which follows the
// signature 0xFEEF04BD) that bytes hold, an installer's or the resource alone; "" for none.
std::string fixedProductVersion(const std::string& bytes);

// Why strace cannot stop a run at a chosen system call here; empty when it can.
std::string whyStraceCannotRun();

// The bundled example configuration document.
std::string exampleConfig();
// The bundled example installer script, with its placeholders.
std::string exampleScript();

// The writer's temporary files in folder and in the folders below it, relative to folder.
std::vector<std::string> temporariesIn(const std::filesystem::path& folder);
inline bool leavesTemporaries(const std::filesystem::path& folder) { return !temporariesIn(folder).empty(); }

// A configuration document whose application component holds items (XML text).
std::string appConfig(const std::string& items);

// Items of all five settings that -nsconfig fills (XML text). Arrays, so that they are
// ready before any other file's fixtures are built from them.
extern const char allFiveItems[];

// The smallest job: a document with ns_app_version 3.2.1.0, a script with its
// placeholder, and that script filled.
extern const char versionDocument[];
extern const char versionScript[];
extern const char versionFilled[];

}  // namespace instconf::test
