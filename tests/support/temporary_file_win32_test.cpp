#include "instconf/support/temporary_file_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "instconf/support/file_identity_win32.h"
#include "instconf/support/file_name_win32.h"
#include "instconf/support/run_lock.h"
#include "instconf/support/wide_win32.h"
#include "test_support.h"

// The replacement of real Windows (ReplaceFileW), the step alone: Wine runs the writer's
// rename another way, so only here does Wine run this one.
namespace instconf {
namespace {

using WindowsReplacement = test::TempDirTest;

// The file as a run holds it while it replaces it: open, sharing everything, its run byte
// locked.
struct HeldTarget {
    HANDLE handle;
    explicit HeldTarget(const WideString& path)
        : handle(CreateFileW(asWide(path), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {
        OVERLAPPED runByte{};
        runByte.Offset = static_cast<DWORD>(runLockByte);
        runByte.OffsetHigh = static_cast<DWORD>(runLockByte >> 32);
        locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &runByte) != 0;
    }
    ~HeldTarget() { CloseHandle(handle); }
    std::string content() const {
        char buffer[64];
        DWORD count = 0;
        OVERLAPPED start{};
        return ReadFile(handle, buffer, sizeof buffer, &count, &start) ? std::string(buffer, count) : "(unreadable)";
    }
    bool locked = false;
};

// A temporary file of the writer in folder, with bytes, as the writer leaves it for the
// replacement: flushed, no longer marked for deletion, its handle open.
HANDLE temporaryWith(const WideString& folder, const std::string& bytes, WideString& path) {
    const HANDLE file = createTemporaryIn(folder, path);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE) return file;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file) || !deleteOnClose(file, false)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// The new content takes the name while the run holds and locks the old file, which it
// still reads; the old file's backup is gone. Wine's ReplaceFileW opens the new file
// without sharing before it moves anything, and so refuses while any handle holds it, the
// writer's own included (which shares everything): there the old file keeps its name and
// the new one stays as it was.
TEST_F(WindowsReplacement, ReplaceFileTakesTheNameWhileTheRunHoldsTheOldFile) {
    for (const bool temporaryHeld : {false, true}) {
        SCOPED_TRACE(temporaryHeld ? "the writer holds the new file" : "the new file is closed");
        write("setup.nsi", "old content");
        const WideString target = path("setup.nsi");
        WideString temporaryPath;
        bool replaced = false;
        DWORD error = 0;
        {
            const HeldTarget held(target);
            ASSERT_TRUE(held.locked);
            HANDLE temporary = temporaryWith(folderOf(target), "new content", temporaryPath);
            ASSERT_NE(temporary, INVALID_HANDLE_VALUE);
            if (!temporaryHeld) CloseHandle(std::exchange(temporary, INVALID_HANDLE_VALUE));
            replaced = replaceKeepingAccess(target, temporary, temporaryPath);
            error = GetLastError();
            if (temporary != INVALID_HANDLE_VALUE) CloseHandle(temporary);
            EXPECT_EQ(held.content(), "old content");
        }
        // The old file, deleted under its backup name while the run held it, goes with the
        // run's handle.
        if (temporaryHeld && isWine()) {
            EXPECT_FALSE(replaced);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(read("setup.nsi"), "old content");
            const std::string temporaryName = test::toFsPath(temporaryPath).filename().string();
            EXPECT_EQ(entries(), (std::vector<std::string>{temporaryName, "setup.nsi"}));
            EXPECT_EQ(test::readBytes(test::toFsPath(temporaryPath)), "new content");
        } else {
            EXPECT_TRUE(replaced) << "error " << error;
            EXPECT_EQ(read("setup.nsi"), "new content");
            EXPECT_EQ(entries(), std::vector<std::string>{"setup.nsi"});
        }
        DeleteFileW(asWide(temporaryPath));
    }
}

// ReplaceFileW moves the old file to its backup name first; where the new one cannot follow
// (it lies on another file system, from which a move without a copy is refused, and a
// rename through its handle too), the old file comes back under its name, and no backup
// stays. Under Wine, /dev/shm is such a file system, as Z:\dev\shm.
TEST_F(WindowsReplacement, ANewFileThatCannotFollowBringsTheOldOneBack) {
    const WideString elsewhere = u"Z:\\dev\\shm\\";
    WideString temporaryPath;
    HANDLE temporary = temporaryWith(elsewhere, "new content", temporaryPath);
    if (temporary == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no second file system here: Z:\\dev\\shm cannot be written";
    CloseHandle(temporary);
    write("probe.txt", "probe");
    if (MoveFileExW(asWide(path("probe.txt")), asWide(elsewhere + u"instconf-probe.txt"), 0)) {
        DeleteFileW(asWide(elsewhere + u"instconf-probe.txt"));
        DeleteFileW(asWide(temporaryPath));
        GTEST_SKIP() << "no second file system here: Z:\\dev\\shm is on the test folder's";
    }
    DeleteFileW(asWide(path("probe.txt")));
    write("setup.nsi", "old content");
    const WideString target = path("setup.nsi");
    EXPECT_FALSE(replaceKeepingAccess(target, INVALID_HANDLE_VALUE, temporaryPath));
    EXPECT_EQ(read("setup.nsi"), "old content");
    EXPECT_EQ(entries(), std::vector<std::string>{"setup.nsi"});
    EXPECT_EQ(test::readBytes(test::toFsPath(temporaryPath)), "new content");
    DeleteFileW(asWide(temporaryPath));
}

}  // namespace
}  // namespace instconf
