// Windows: the target is opened through the caller's path, and every later step goes through
// its handle and the one name of that handle, verified to lead back to it.
#include <windows.h>
#include <winternl.h>

#include <string>
#include <utility>

#include "instconf/support/file_identity_win32.h"
#include "instconf/support/file_name_win32.h"
#include "instconf/support/run_lock.h"
#include "instconf/support/run_turn_win32.h"
#include "instconf/support/target_file.h"
#include "instconf/support/temporary_file_win32.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD largestTransfer = 1u << 30;

void closeIfOpen(HANDLE& file) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// A short count is a failure too: on a full disk and under a file-size limit Wine reports
// one, not an error, and then it is taken for a full disk.
bool writeAllAt(HANDLE file, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < largestTransfer ? static_cast<DWORD>(bytes.size()) : largestTransfer;
        DWORD written = 0;
        OVERLAPPED position = at(offset);
        if (!WriteFile(file, bytes.data(), chunk, &written, &position)) return false;
        if (written != chunk) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(chunk);
        offset += chunk;
    }
    return true;
}

std::ptrdiff_t readAtMost(HANDLE file, char* buffer, std::size_t size, std::uint64_t offset) {
    DWORD count = 0;
    OVERLAPPED position = at(offset);
    const DWORD wanted = size < largestTransfer ? static_cast<DWORD>(size) : largestTransfer;
    if (ReadFile(file, buffer, wanted, &count, &position)) return static_cast<std::ptrdiff_t>(count);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// What the caller may take of the disk that holds the file, asked through the handle, so
// that it is known for any name.
std::uint64_t freeSpaceOf(HANDLE file) {
    struct {
        LARGE_INTEGER total, callerAvailable, actualAvailable;
        ULONG sectorsPerUnit, bytesPerSector;
    } size{};
    IO_STATUS_BLOCK status;
    constexpr int fileFsFullSizeInformation = 7;
    if (!NT_SUCCESS(NtQueryVolumeInformationFile(file, &status, &size, sizeof size,
                                                 static_cast<FS_INFORMATION_CLASS>(fileFsFullSizeInformation)))) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.callerAvailable.QuadPart) * size.sectorsPerUnit * size.bytesPerSector;
}

// True when the opened file's own name is not the full name of path: the open went
// through a link.
bool openedThroughALink(const WideString& path, HANDLE file) {
    const auto withoutPrefix = [](WideString name) {
        return name.rfind(u"\\\\?\\", 0) == 0 ? name.substr(4) : name;
    };
    const WideString opened = withoutPrefix(verifiedNameOf(file));
    const DWORD length = GetFullPathNameW(asWide(path), 0, nullptr, nullptr);
    if (opened.empty() || length == 0) return false;
    WideString full(length, u'\0');
    const DWORD written = GetFullPathNameW(asWide(path), length, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (written == 0 || written >= length) return false;
    full = withoutPrefix(full.substr(0, written));
    return CompareStringOrdinal(asWide(opened), static_cast<int>(opened.size()), asWide(full),
                                static_cast<int>(full.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace

struct TargetFile::State {
    HANDLE target = INVALID_HANDLE_VALUE;
    HANDLE temporary = INVALID_HANDLE_VALUE;  // the new content, when it replaces the target
    WideString path;                          // as the caller named it
    WideString name;                          // of the opened file, through any link; empty when unknown
    WideString temporaryPath;
    std::string openError;
    TargetFacts facts;
    DWORD attributes = 0;  // the target's, given back after a replacement
    FILETIME accessed{}, modified{};  // the target's, given back when its content ends as it was
    std::uint64_t temporarySize = 0;
    DWORD lastError = 0;

    bool isStillNamed() const { return !name.empty() && namesFile(name, target); }

    // Wine running as root would open a read-only file for writing: the attribute decides.
    HANDLE open(DWORD disposition) {
        const HANDLE file = openWaitingOutSharing(path, GENERIC_READ | GENERIC_WRITE, disposition);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
        return openWaitingOutSharing(path, GENERIC_WRITE, disposition);
    }

    // The run's byte, which native runs hold alone too. The run holds it, or goes on
    // unlocked as an overwrite would: where another program's lock covers it (one that
    // covers any other byte too, whatever its process, such as a reader's over the whole
    // file), or the system gives no locks. Only while a run holds the byte alone does this
    // one wait, looking again ten times a second. The byte below is asked in the file's run turn, so that no other run asks it at
    // the same time and takes that run's question for another program's lock; false, with
    // the reason, where the turn cannot be had.
    bool lock() {
        constexpr DWORD now = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
        for (;;) {
            OVERLAPPED run = at(runLockByte);
            if (LockFileEx(target, now, 0, 1, 0, &run) || GetLastError() != ERROR_LOCK_VIOLATION) return true;
            {
                const RunTurn turn(target);
                if (!turn.taken()) {
                    openError = turn.refusal();
                    return false;
                }
                OVERLAPPED below = at(runLockByte - 1);
                if (!LockFileEx(target, now, 0, 1, 0, &below)) return true;
                UnlockFileEx(target, 0, 1, 0, &below);
            }
            Sleep(100);
        }
    }

    // The run before may have put a new file in place while this one waited for it; each
    // time, this one opens what the name holds then, until it holds the file that the name
    // names. Whether the open made the file is its own answer.
    bool openAndLock(TargetOpen opening) {
        const bool create = opening == TargetOpen::rewriteOrCreate;
        const bool inspecting = opening == TargetOpen::inspect;
        for (;;) {
            const DWORD found = GetFileAttributesW(asWide(path));
            // Asked through any link, as the open asks: a link that leads nowhere yet is missing.
            const bool missing = found == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
            if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_READONLY) != 0) {
                openError = "the file is read-only";
                return false;
            }
            // Windows tells whether a file may be written only by an open for writing, which
            // changes nothing there; an inspection skips the lock.
            target = open(create ? OPEN_ALWAYS : OPEN_EXISTING);
            if (target == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (error != ERROR_FILE_NOT_FOUND) {
                    openError = "it cannot be opened for writing (error " + std::to_string(error) + ")";
                }
                return false;
            }
            // The open says whether it made the file; Wine says "already there" of a link that
            // led nowhere, whose target it made.
            const bool alreadyThere = GetLastError() == ERROR_ALREADY_EXISTS;
            facts.created = create && (!alreadyThere || (missing && openedThroughALink(path, target)));
            if (GetFileType(target) != FILE_TYPE_DISK) {
                facts.kind = TargetFacts::Kind::stream;  // NUL, CON, a pipe
                facts.created = false;
                return true;
            }
            if (!inspecting && !lock()) {
                closeIfOpen(target);
                facts.created = false;
                return false;
            }
            // From here on the file's own name serves, where the system gives one that leads
            // back to it; one that leads elsewhere or nowhere is not used: such a file is
            // written in place, through the handle.
            LARGE_INTEGER size;
            if (namesFile(path, target) && GetFileSizeEx(target, &size)) {
                name = verifiedNameOf(target);
                facts.size = static_cast<std::uint64_t>(size.QuadPart);
                return true;
            }
            closeIfOpen(target);
            facts.created = false;
        }
    }

    void inspect() {
        FILE_BASIC_INFO basic;
        if (GetFileInformationByHandleEx(target, FileBasicInfo, &basic, sizeof basic)) {
            attributes = basic.FileAttributes;
        }
        GetFileTime(target, nullptr, &accessed, &modified);
        facts.folderFound = !name.empty();
        inspectIdentity(target, facts);
        facts.freeSpace = freeSpaceOf(target);
        // Wine renames over a file only while no handle holds it, the lock's included: a
        // native run, or one of another Wine prefix, could fill the old file in between and
        // lose its fill to the rename.
        facts.renameKeepsRunsOut = !isWine();
    }

    // After a replacement that did not happen, for which the handle was given up, or where
    // the name was turned into another file meanwhile: the file that the path names now,
    // opened and locked again, as another run or program may have put new content there.
    bool reopen() {
        closeIfOpen(target);
        facts = TargetFacts();
        name.clear();
        if (!openAndLock(TargetOpen::rewrite)) return false;
        inspect();
        facts.reopened = true;
        return true;
    }

    // Keeps the system's error of the step that just failed, for diskWasFull(), and gives
    // the false that the step returns.
    bool failWithLastError() {
        lastError = GetLastError();
        return false;
    }

    // The replacement keeps the old file's ACL and streams; its attributes (hidden, system)
    // are given back explicitly.
    bool replaceOnWindows() {
        if (!replaceKeepingAccess(name, temporary, temporaryPath)) return false;
        SetFileAttributesW(asWide(name), attributes);
        return true;
    }
};

TargetFile::TargetFile(const WideString& path, TargetOpen opening) : state_(std::make_unique<State>()) {
    state_->path = path;
    if (state_->openAndLock(opening) && state_->facts.kind == TargetFacts::Kind::regular) {
        state_->inspect();
    }
}

TargetFile::~TargetFile() {
    removeTemporary();
    closeIfOpen(state_->target);  // and with it the lock
}

bool TargetFile::isOpen() const { return state_->target != INVALID_HANDLE_VALUE; }

const std::string& TargetFile::openError() const { return state_->openError; }

const TargetFacts& TargetFile::facts() const { return state_->facts; }

std::ptrdiff_t TargetFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
    return readAtMost(state_->target, buffer, size, offset);
}

bool TargetFile::writeAt(std::string_view bytes, std::uint64_t offset) {
    return writeAllAt(state_->target, bytes, offset) || state_->failWithLastError();
}

bool TargetFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < largestTransfer ? static_cast<DWORD>(bytes.size()) : largestTransfer;
        DWORD written = 0;
        if (!WriteFile(state_->target, bytes.data(), chunk, &written, nullptr) || written != chunk) {
            return state_->failWithLastError();
        }
        bytes.remove_prefix(chunk);
    }
    return true;
}

// A file that another program has mapped cannot be cut below what it maps
// (ERROR_USER_MAPPED_FILE); it can grow.
bool TargetFile::resize(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(state_->target, FileEndOfFileInfo, &end, sizeof end) != 0 || state_->failWithLastError();
}

// The system tells how much of the file the disk holds (less than its size for a sparse or
// compressed file, and under Wine for a Unix file with holes): an overwrite of size bytes
// needs the rest, and the disk must have it.
bool TargetFile::reserve(std::uint64_t size) {
    State& state = *state_;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(state.target, FileStandardInfo, &standard, sizeof standard)) return true;
    const std::uint64_t held = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
    if (size <= held || size - held <= freeSpaceOf(state.target)) return true;
    SetLastError(ERROR_DISK_FULL);
    return state.failWithLastError();
}

bool TargetFile::flush() { return FlushFileBuffers(state_->target) != 0; }

// Only where they moved: a time that Windows gives in steps of 100 ns would lose the rest of a
// Unix time under Wine.
void TargetFile::restoreTimes() {
    State& state = *state_;
    FILETIME modified;
    if (GetFileTime(state.target, nullptr, nullptr, &modified) && CompareFileTime(&modified, &state.modified) != 0) {
        SetFileTime(state.target, nullptr, &state.accessed, &state.modified);
    }
}

bool TargetFile::closeStream() { return CloseHandle(std::exchange(state_->target, INVALID_HANDLE_VALUE)) != 0; }

bool TargetFile::createTemporary() {
    State& state = *state_;
    if (state.temporary == INVALID_HANDLE_VALUE && !state.name.empty()) {
        state.temporary = createTemporaryIn(folderOf(state.name), state.temporaryPath);
    }
    return state.temporary != INVALID_HANDLE_VALUE;
}

bool TargetFile::appendToTemporary(std::string_view bytes) {
    State& state = *state_;
    if (!writeAllAt(state.temporary, bytes, state.temporarySize)) return state.failWithLastError();
    state.temporarySize += bytes.size();
    return true;
}

bool TargetFile::appendToTemporary(const std::vector<std::string_view>& slices) {
    for (const std::string_view slice : slices) {
        if (!appendToTemporary(slice)) return false;
    }
    return true;
}

std::ptrdiff_t TargetFile::readTemporaryAt(char* buffer, std::size_t size, std::uint64_t offset) {
    return readAtMost(state_->temporary, buffer, size, offset);
}

bool TargetFile::diskWasFull() const {
    return state_->lastError == ERROR_DISK_FULL || state_->lastError == ERROR_HANDLE_DISK_FULL;
}

bool TargetFile::replaceByTemporary() {
    State& state = *state_;
    if (state.temporary == INVALID_HANDLE_VALUE || !FlushFileBuffers(state.temporary)) return false;
    // The file's own name is checked just before the replacement, and the replacement takes
    // that name: a name that was turned into another file meanwhile is not replaced, and a
    // link, a \\?\ path or an 8.3 name cannot make the two differ. The temporary file stays open throughout, and is
    // marked for deletion again if the replacement does not happen.
    if (!state.isStillNamed()) {
        state.reopen();
        return false;
    }
    if (!deleteOnClose(state.temporary, false)) return false;
    if (state.replaceOnWindows()) {
        closeIfOpen(state.temporary);
        state.temporaryPath.clear();
        return true;
    }
    deleteOnClose(state.temporary, true);
    return false;
}

bool TargetFile::followTheName() {
    State& state = *state_;
    return !state.name.empty() && !state.isStillNamed() && state.reopen();
}

void TargetFile::removeTemporary() {
    State& state = *state_;
    // Marked for deletion, the system removes it as the handle closes; by its name where the
    // mark could not be given back after a replacement that did not happen.
    closeIfOpen(state.temporary);
    if (!state.temporaryPath.empty()) DeleteFileW(asWide(state.temporaryPath));
    state.temporaryPath.clear();
}

void TargetFile::removeCreated() {
    State& state = *state_;
    if (state.isStillNamed()) DeleteFileW(asWide(state.name));
}

void TargetFile::keepCreated() {}

void TargetFile::holdSignals() {}

void TargetFile::releaseSignals() {}

}  // namespace instconf
