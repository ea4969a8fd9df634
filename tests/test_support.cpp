#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "support/utf8.h"

namespace instconf::test {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path toFsPath(const WideString& path) { return fs::path(std::wstring(path.begin(), path.end())); }
WideString fromFsPath(const fs::path& path) {
    const std::wstring native = path.native();
    return WideString(native.begin(), native.end());
}
#else
fs::path toFsPath(const WideString& path) { return fs::path(encodeText(path)); }
WideString fromFsPath(const fs::path& path) { return decodeText(path.native()); }
#endif

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write the fixture " << path;
}

std::optional<std::string> readBytes(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDirTest::SetUp() {
    // Unique across the test processes that run at the same time.
    static std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("instconf-test-" + std::to_string(now) + "-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
}

void TempDirTest::TearDown() {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

std::vector<WideString> TempDirTest::entries() const {
    std::vector<WideString> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        names.push_back(fromFsPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace instconf::test
