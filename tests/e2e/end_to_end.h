#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "test_support.h"

namespace instconf::test {

// A test that runs one build of the tool as a real process in a fresh folder. Names of
// files are relative to that folder, which is the process's working directory.
class EndToEnd : public TempDirTest, public ::testing::WithParamInterface<Binary> {
protected:
    ProcessResult run(const std::vector<std::string>& arguments, ProcessOptions options = {}) const;
    // Runs instconf-check of the same build the same way; its output with LF line ends.
    ProcessResult check(const std::vector<std::string>& arguments) const;

    std::filesystem::path file(const std::string& name) const { return dir() / name; }
    void put(const std::string& name, const std::string& bytes) const { writeBytes(file(name), bytes); }
    std::optional<std::string> get(const std::string& name) const { return readBytes(file(name)); }
    // Moves the file's modification time into the past, so that any rewrite shows.
    void age(const std::string& name) const;
    std::filesystem::file_time_type modified(const std::string& name) const;
    // The folder's entries, sorted.
    std::vector<std::string> listing() const;
};

std::string binaryName(const ::testing::TestParamInfo<Binary>& info);

// The bundled example configuration document.
std::string exampleConfig();
// The bundled example installer script, with its placeholders.
std::string exampleScript();

// A configuration document whose application component holds items (XML text).
std::string appConfig(const std::string& items);

}  // namespace instconf::test
