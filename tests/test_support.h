#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/wide_string.h"

namespace instconf::test {

// The file system's name for a WideString path, and back: UTF-16 on Windows, the UTF-8
// encoding (byte for byte, see encodeText) elsewhere.
std::filesystem::path toFsPath(const WideString& path);
WideString fromFsPath(const std::filesystem::path& path);

// Whole-file access of the tests' own, independent of the code under test.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> readBytes(const std::filesystem::path& path);

// Every test gets a fresh, empty folder, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& dir() const { return dir_; }
    // The path of name inside the folder, as the code under test takes it.
    WideString path(const WideString& name) const { return fromFsPath(dir_ / toFsPath(name)); }
    void write(const WideString& name, std::string_view bytes) const { writeBytes(dir_ / toFsPath(name), bytes); }
    // The file's bytes, or none when there is no such file.
    std::optional<std::string> read(const WideString& name) const { return readBytes(dir_ / toFsPath(name)); }
    // The names in the folder, sorted: shows what a run left behind.
    std::vector<WideString> entries() const;

private:
    std::filesystem::path dir_;
};

}  // namespace instconf::test
