#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/wide_string.h"

namespace instconf::test {

// The file system's name for a WideString path, and back: UTF-16 on Windows, the UTF-8
// encoding (byte for byte, see encodeText) elsewhere.
std::filesystem::path toFsPath(const WideString& path);
WideString fromFsPath(const std::filesystem::path& path);

// The text's UTF-16 bytes in either byte order, written unit by unit, apart from the code
// under test.
std::string utf16(std::u16string_view text, bool bigEndian);

// Whole-file access of the tests' own, independent of the code under test.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> readBytes(const std::filesystem::path& path);

// A file and its folder as they were before a run that must leave them alone.
struct Snapshot {
    std::string name;
    std::optional<std::string> content;
    std::filesystem::file_time_type modified;
    std::vector<std::string> entries;
};

// Every test gets a fresh, empty folder, removed afterwards. Names of files are relative
// to it and spelled in UTF-8.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& dir() const { return dir_; }
    // The file for the test's own file operations.
    std::filesystem::path file(std::string_view name) const;
    // The file as the code under test takes a path.
    WideString path(std::string_view name) const { return fromFsPath(file(name)); }
    void write(std::string_view name, std::string_view bytes) const { writeBytes(file(name), bytes); }
    // The file's bytes, or none when there is no such file.
    std::optional<std::string> read(std::string_view name) const { return readBytes(file(name)); }
    // The names in the folder, sorted: shows what a run left behind.
    std::vector<std::string> entries() const;

    // Records the file, after moving its modification time a day back so that any rewrite
    // shows, and the folder's entries.
    Snapshot snapshot(std::string_view name) const;
    // Fails the test unless the file's content, its modification time and the folder's
    // entries are still those of the snapshot.
    void expectUntouched(const Snapshot& before) const;

    // Runs action so that writing the file fails: on Windows the file is made read-only
    // for the run; elsewhere action runs in a child process under a file-size limit of
    // zero, which holds for root too. Returns action's result.
    bool runWhereWritingFails(std::string_view name, const std::function<bool()>& action) const;

private:
    std::filesystem::path dir_;
};

}  // namespace instconf::test
