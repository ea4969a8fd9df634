#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "test_support.h"

namespace instconf::test {

// A test that runs one build of the tool as a real process in a fresh folder, which is the
// process's working directory, so that the names of the folder's files serve as arguments.
class EndToEnd : public TempDirTest, public ::testing::WithParamInterface<Binary> {
protected:
    ProcessResult run(const std::vector<std::string>& arguments, ProcessOptions options = {}) const;
    // Runs instconf-check of the same build the same way; its output with LF line ends.
    ProcessResult check(const std::vector<std::string>& arguments) const;
};

std::string binaryName(const ::testing::TestParamInfo<Binary>& info);

// The bundled example configuration document.
std::string exampleConfig();
// The bundled example installer script, with its placeholders.
std::string exampleScript();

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
