/*
 * Gives tests a private folder, raw file access, a before-and-after comparison and a way to make
 * writes fail. SetUp creates the folder that file() resolves names against, and the other fixture
 * methods build on that. A test takes a snapshot() before the run and passes it to
 * expectUntouched() afterwards. Path conversion and the forced write failure each have a Windows
 * and a POSIX version.
 */
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "instconf/support/utf8.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace instconf::test {

namespace fs = std::filesystem;

#ifdef _WIN32
// Copies unit by unit, since wchar_t is 16 bits wide on Windows; surrogates pass through
// unchanged.
fs::path toFsPath(const WideString& path) { return fs::path(std::wstring(path.begin(), path.end())); }
WideString fromFsPath(const fs::path& path) {
    const std::wstring native = path.native();
    return WideString(native.begin(), native.end());
}
#else
fs::path toFsPath(const WideString& path) { return fs::path(encodeText(path)); }
WideString fromFsPath(const fs::path& path) { return decodeText(path.native()); }
#endif

std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        // Shifting makes the result independent of the host's byte order: U+20AC gives 20 AC in
        // big-endian and AC 20 in little-endian order.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that appears only then is still caught by the
    // check below.
    out.close();
    ASSERT_TRUE(out) << "cannot write the fixture " << path;
}

std::optional<std::string> readBytes(const fs::path& path) {
    std::error_code error;
    // A missing file or a folder gives nullopt, while an empty file gives an empty string.
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDirTest::SetUp() {
    // Unique across the test processes that run at the same time.
    static std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("instconf-test-" + std::to_string(now) + "-" + std::to_string(random()));
    // create_directory returns false for a folder that already exists, so a test never starts in a
    // used one.
    ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
}

void TempDirTest::TearDown() {
    std::error_code ignored;
    // Restores the owner's rights first, as a folder without them could not be emptied.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

// Through the codec, which gives back any byte string on POSIX and UTF-16 on Windows.
fs::path TempDirTest::file(std::string_view name) const { return dir_ / toFsPath(decodeText(name)); }

std::vector<std::string> TempDirTest::entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        names.push_back(encodeText(fromFsPath(entry.path().filename())));
    }
    // Directory iteration has no fixed order, and snapshots compare these lists with ==.
    std::sort(names.begin(), names.end());
    return names;
}

Snapshot TempDirTest::snapshot(std::string_view name) const {
    const fs::path path = file(name);
    // The file must exist, or last_write_time throws.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    // The time is read back instead of computed, because the file system may round what was set.
    return {std::string(name), readBytes(path), fs::last_write_time(path), entries()};
}

void TempDirTest::expectUntouched(const Snapshot& before) const {
    EXPECT_EQ(read(before.name), before.content) << before.name << " changed";
    std::error_code error;
    // With the error_code overload a deleted file yields a mismatching time instead of an
    // exception.
    EXPECT_EQ(fs::last_write_time(file(before.name), error), before.modified) << before.name << " was rewritten";
    EXPECT_EQ(entries(), before.entries) << "the folder changed";
}

#ifdef _WIN32
bool TempDirTest::runWhereWritingFails(std::string_view name, const std::function<bool()>& action) const {
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(file(name), writable, fs::perm_options::remove);
    const bool result = action();
    fs::permissions(file(name), writable, fs::perm_options::add);
    return result;
}
#else
bool TempDirTest::runWhereWritingFails(std::string_view, const std::function<bool()>& action) const {
    // The limit applies to a whole process, so a child takes it. Changes action makes to variables
    // stay in the child; only its files and its exit status reach the test.
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start a child process";
        return false;
    }
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exit status 1 stands for true. _exit leaves out the exit handlers and buffered output
        // inherited from the parent, which would otherwise run or appear twice.
        _exit(action() ? 1 : 0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child process did not end normally";
    // A child killed by a signal has no exit status, so it counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}
#endif

}  // namespace instconf::test
