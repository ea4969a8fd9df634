#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "instconf/support/target_file.h"
#include "instconf/support/temporary_name.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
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

bool identify(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(file, &information) != 0;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

// The file that an open of path reached, through any symbolic link: the link stays and
// its target gets the new content, as with an ordinary overwrite.
WideString finalPathOf(HANDLE file) {
    std::wstring finalPath(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, finalPath.data(), MAX_PATH, FILE_NAME_NORMALIZED);
    if (length >= MAX_PATH) {
        finalPath.resize(length);
        length = GetFinalPathNameByHandleW(file, finalPath.data(), length, FILE_NAME_NORMALIZED);
    }
    return length > 0 && length < finalPath.size() ? fromWide(finalPath.c_str()) : WideString();
}

// The DACL of an object, as text; empty when it cannot be read.
std::wstring accessOf(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) {
    PACL dacl = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner,
                        nullptr, &dacl, nullptr, descriptor) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(*descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return {};
    }
    std::wstring access(text);
    LocalFree(text);
    return access;
}

// True when the file belongs to the user the program runs as: a new file would belong to
// that user, and a replacement would change another user's file into one of the caller's.
bool isCallersSid(PSID owner) {
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != 0;
        }
        CloseHandle(token);
    }
    return same;
}

bool isWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Under Wine a file is a Unix file whose mode, group, ACL and extended attributes Windows
// cannot see and a replacement cannot carry; only an overwrite keeps them. Wine shows the
// mode in the access list (owner, everyone; not the group), and makes a new file with the
// caller's umask: where the new file's list is not the old one's, the old one is kept and
// written in place. (What the list cannot show, a group's write bit or an execute bit, a
// replacement does not keep.)
bool sameAccess(HANDLE one, HANDLE other) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR first = nullptr, second = nullptr;
    const std::wstring access = accessOf(one, &owner, &first);
    const bool same = !access.empty() && access == accessOf(other, &owner, &second);
    LocalFree(first);
    LocalFree(second);
    return same;
}

// The reason why a new file could not take the place of file unnoticed; empty when it could.
std::string renameObstacle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!identify(file, information)) return "the file cannot be inspected";
    if (information.nNumberOfLinks > 1) return "the file has more than one link";
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring access = accessOf(file, &owner, &descriptor);
    std::string obstacle;
    if (access.empty()) {
        obstacle = "the file's access list cannot be read";
    } else if (!isCallersSid(owner)) {
        obstacle = "the file belongs to another user";
    }
    LocalFree(descriptor);
    return obstacle;
}

}  // namespace

struct TargetFile::State {
    HANDLE target = INVALID_HANDLE_VALUE;
    HANDLE temporary = INVALID_HANDLE_VALUE;  // the new content, when it replaces the target
    WideString path;                          // as the caller named it
    WideString finalPath;                     // of the opened file, through any link
    WideString temporaryPath;
    std::string openError;
    TargetFacts facts;
    BY_HANDLE_FILE_INFORMATION opened{};  // the identity of the opened target
    DWORD attributes = 0;                 // the target's, given back after a replacement
    std::uint64_t temporarySize = 0;
    DWORD lastError = 0;

    bool isStillNamed() const {
        const HANDLE named = CreateFileW(asWide(path), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION one, other;
        const bool same = named != INVALID_HANDLE_VALUE && identify(named, one) && identify(target, other) &&
                          sameFile(one, other);
        if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
        return same;
    }

    HANDLE open(DWORD disposition) {
        const HANDLE file = CreateFileW(asWide(path), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
        return CreateFileW(asWide(path), GENERIC_WRITE, shareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    // One byte far beyond any content: the lock orders the runs of this writer and leaves
    // every other program's reads and writes alone. It waits while another run holds it.
    bool lock() {
        OVERLAPPED beyondAnyContent = at(0x7FFFFFFFFFFFFFFEull);
        return LockFileEx(target, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyondAnyContent) != 0;
    }

    // The opened file again, locked, after its handle was given up for a rename that did not
    // happen; false when the name now names another file.
    bool reopen() {
        target = open(OPEN_EXISTING);
        BY_HANDLE_FILE_INFORMATION now;
        return target != INVALID_HANDLE_VALUE && lock() && identify(target, now) && sameFile(now, opened);
    }

    bool openAndLock(TargetOpen opening) {
        const bool create = opening == TargetOpen::rewriteOrCreate;
        const bool inspecting = opening == TargetOpen::inspect;
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Wine running as root would open a read-only file for writing: the attribute decides.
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
                if (error != ERROR_FILE_NOT_FOUND) openError = "it cannot be opened for writing (error " +
                                                               std::to_string(error) + ")";
                return false;
            }
            facts.created = missing && create;
            if (GetFileType(target) != FILE_TYPE_DISK) {
                facts.kind = TargetFacts::Kind::stream;  // NUL, CON, a pipe
                return true;
            }
            LARGE_INTEGER size;
            if ((inspecting || lock()) && isStillNamed() && identify(target, opened) && GetFileSizeEx(target, &size)) {
                facts.size = static_cast<std::uint64_t>(size.QuadPart);
                return true;
            }
            closeIfOpen(target);
            facts.created = false;
        }
        openError = "it was replaced again and again while it was opened";
        return false;
    }

    void inspect() {
        BY_HANDLE_FILE_INFORMATION information;
        if (identify(target, information)) attributes = information.dwFileAttributes;
        finalPath = finalPathOf(target);
        facts.renameObstacle = finalPath.empty() ? "its folder cannot be found" : renameObstacle(target);
        const std::size_t separator = finalPath.find_last_of(u"\\/");
        ULARGE_INTEGER available;
        if (separator != WideString::npos &&
            GetDiskFreeSpaceExW(asWide(finalPath.substr(0, separator + 1)), &available, nullptr, nullptr)) {
            facts.freeSpace = available.QuadPart;
        }
    }

    // Keeps the system's error of the step that just failed, for diskWasFull(), and gives
    // the false that the step returns.
    bool failWithLastError() {
        lastError = GetLastError();
        return false;
    }

    bool deleteTemporaryOnClose(bool deleteIt) {
        FILE_DISPOSITION_INFO disposition;
        disposition.DeleteFile = deleteIt;
        return SetFileInformationByHandle(temporary, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    }

    bool replace() {
        // The old file goes to a name of ours, not to one the system makes up: a program
        // that holds it open may keep it for a moment, and it must be recognisable if it
        // outlives the run. The replacement keeps the old file's ACL and streams; its
        // attributes (hidden, system) are given back explicitly.
        const std::size_t separator = finalPath.find_last_of(u"\\/");
        const WideString backupPath = finalPath.substr(0, separator + 1) + freshTemporaryName();
        const LPCWSTR target = asWide(finalPath);
        const LPCWSTR replacement = asWide(temporaryPath);
        const LPCWSTR backup = asWide(backupPath);
        if (isWine()) {
            // Wine's replacement is two renames, with a moment between them in which the name
            // is missing; one rename over the old file leaves none, but Wine makes it only
            // while no handle holds that file. The handle, and with it the lock, is given up
            // for that moment, and taken again if the rename does not happen. Wine keeps
            // what a replacement would carry over in the attributes alone.
            closeIfOpen(this->target);
            if (!SetFileAttributesW(replacement, attributes) ||
                !MoveFileExW(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                reopen();
                return false;
            }
        } else if (ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            DeleteFileW(backup);
        } else if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file went to the backup name, the new one did not follow: the new one
            // takes the name now, or else the old one comes back.
            if (!MoveFileExW(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                MoveFileExW(backup, target, MOVEFILE_WRITE_THROUGH);
                return false;
            }
            DeleteFileW(backup);
        } else {
            return false;
        }
        temporaryPath.clear();
        SetFileAttributesW(target, attributes);
        return true;
    }
};

TargetFile::TargetFile(const WideString& path, TargetOpen opening) : state_(std::make_unique<State>()) {
    state_->path = path;
    if (state_->openAndLock(opening) && state_->facts.kind == TargetFacts::Kind::regular) state_->inspect();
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

bool TargetFile::resize(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(state_->target, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The system tells how much of the file the disk holds (less than its size for a sparse or
// compressed file, and under Wine for a Unix file with holes): an overwrite of size bytes
// needs the rest, and the disk must have it.
bool TargetFile::reserve(std::uint64_t size) {
    State& state = *state_;
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(asWide(state.finalPath), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return true;  // nothing to tell by
    const std::uint64_t held = (static_cast<std::uint64_t>(high) << 32) | low;
    const std::size_t separator = state.finalPath.find_last_of(u"\\/");
    ULARGE_INTEGER available;
    if (size <= held || separator == WideString::npos ||
        !GetDiskFreeSpaceExW(asWide(state.finalPath.substr(0, separator + 1)), &available, nullptr, nullptr) ||
        size - held <= available.QuadPart) {
        return true;
    }
    SetLastError(ERROR_DISK_FULL);
    return state.failWithLastError();
}

bool TargetFile::flush() { return FlushFileBuffers(state_->target) != 0; }

bool TargetFile::closeStream() { return CloseHandle(std::exchange(state_->target, INVALID_HANDLE_VALUE)) != 0; }

bool TargetFile::createTemporary() {
    State& state = *state_;
    const std::size_t separator = state.finalPath.find_last_of(u"\\/");
    if (separator == WideString::npos) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        state.temporaryPath = state.finalPath.substr(0, separator + 1) + freshTemporaryName();
        state.temporary = CreateFileW(asWide(state.temporaryPath), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (state.temporary != INVALID_HANDLE_VALUE) {
            // Marked for deletion until it takes the target's place: a run that ends in any
            // way meanwhile, killed included, leaves nothing, as the system deletes it when
            // the handle closes.
            state.deleteTemporaryOnClose(true);
            return !isWine() || sameAccess(state.temporary, state.target);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    state.temporaryPath.clear();
    return false;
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
    // The name is checked just before the replacement: a name that was turned into another
    // file meanwhile is not replaced. The temporary file is closed for the replacement and
    // opened again if it does not happen, for the content to be written in place from it.
    if (!state.isStillNamed() || !state.deleteTemporaryOnClose(false)) return false;
    closeIfOpen(state.temporary);
    if (state.replace()) return true;
    state.temporary = CreateFileW(asWide(state.temporaryPath), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    return false;
}

void TargetFile::removeTemporary() {
    State& state = *state_;
    closeIfOpen(state.temporary);
    if (!state.temporaryPath.empty()) DeleteFileW(asWide(state.temporaryPath));
    state.temporaryPath.clear();
}

void TargetFile::removeCreated() {
    State& state = *state_;
    if (!state.finalPath.empty() && state.isStillNamed()) DeleteFileW(asWide(state.finalPath));
}

void TargetFile::holdSignals() {}

void TargetFile::releaseSignals() {}

}  // namespace instconf
