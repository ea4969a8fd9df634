#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <string>

#include "instconf/support/file_system.h"
#include "instconf/support/temporary_name.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD largestTransfer = 1u << 30;

HANDLE openExisting(const WideString& path, DWORD access) {
    return CreateFileW(asWide(path), access, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void closeIfOpen(HANDLE& file) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

// A short count is a failure too: under a file-size limit Wine reports one, not an error.
bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < largestTransfer ? static_cast<DWORD>(bytes.size()) : largestTransfer;
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written != chunk) return false;
        bytes.remove_prefix(chunk);
    }
    return true;
}

// The file that an open of path reached, through any symbolic link: the link stays and
// its target gets the new content, as with an ordinary overwrite.
WideString finalPathOf(HANDLE file, const WideString& path) {
    std::wstring finalPath(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, finalPath.data(), MAX_PATH, FILE_NAME_NORMALIZED);
    if (length >= MAX_PATH) {
        finalPath.resize(length);
        length = GetFinalPathNameByHandleW(file, finalPath.data(), length, FILE_NAME_NORMALIZED);
    }
    return length > 0 && length < finalPath.size() ? fromWide(finalPath.c_str()) : path;
}

// A file of a short, fresh name beside path, created exclusively.
HANDLE createTemporaryBeside(const WideString& path, WideString& name) {
    const std::size_t separator = path.find_last_of(u"\\/:");
    const WideString directory = separator == WideString::npos ? WideString() : path.substr(0, separator + 1);
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        const DWORD salt =
            GetCurrentProcessId() * 2654435761u ^ static_cast<DWORD>(GetTickCount64()) ^ attempt * 40503u;
        name = directory + temporaryName(salt);
        const HANDLE file = CreateFileW(asWide(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    name.clear();
    return INVALID_HANDLE_VALUE;
}

// True when the file belongs to the user the program runs as: a new file would belong to
// that user, and a replacement would change another user's file into one of the caller's.
bool isOwnedByCaller(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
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
    LocalFree(descriptor);
    return same;
}

bool sizeOf(HANDLE file, LONGLONG& size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file, &value)) return false;
    size = value.QuadPart;
    return true;
}

bool setEnd(HANDLE file, LONGLONG size) {
    LARGE_INTEGER position;
    position.QuadPart = size;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Where the new content comes from when it is written in place: the bytes held, or the
// temporary file of a replacement that could not be done.
struct Content {
    std::string_view bytes;
    HANDLE file = INVALID_HANDLE_VALUE;
    LONGLONG size = 0;
};

// Reserve, write from the start, cut, flush. The file is first grown to the new size by
// a write of its last byte, so that a full disk fails before a byte of the old content
// changes. (Growing it by SetEndOfFile alone would not do under Wine, whose server, not
// the program, makes the file longer.)
bool writeInPlace(HANDLE file, const Content& content) {
    LONGLONG oldSize = 0;
    if (!sizeOf(file, oldSize)) return false;
    if (content.size > oldSize) {
        FILE_ALLOCATION_INFO allocation;
        allocation.AllocationSize.QuadPart = content.size;
        SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation);
        LARGE_INTEGER last;
        last.QuadPart = content.size - 1;
        if (!SetFilePointerEx(file, last, nullptr, FILE_BEGIN) || !writeAll(file, std::string_view("", 1))) {
            setEnd(file, oldSize);
            return false;
        }
    } else if (content.size > 0) {
        // The byte at the new end, written again as it is: a limit below it fails here,
        // before a byte has changed, and not half-way through.
        LARGE_INTEGER last;
        last.QuadPart = content.size - 1;
        char byte = 0;
        DWORD count = 0;
        const bool atEnd = SetFilePointerEx(file, last, nullptr, FILE_BEGIN) != 0;
        const bool readable = atEnd && ReadFile(file, &byte, 1, &count, nullptr) && count == 1;
        const bool rewritten = readable && SetFilePointerEx(file, last, nullptr, FILE_BEGIN) &&
                               writeAll(file, std::string_view(&byte, 1));
        if (readable && !rewritten) return false;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    bool written = true;
    if (content.file == INVALID_HANDLE_VALUE) {
        written = writeAll(file, content.bytes);
    } else {
        std::string piece(1 << 20, '\0');
        if (!SetFilePointerEx(content.file, start, nullptr, FILE_BEGIN)) return false;
        for (LONGLONG offset = 0; written && offset < content.size;) {
            DWORD count = 0;
            written = ReadFile(content.file, piece.data(), static_cast<DWORD>(piece.size()), &count, nullptr) &&
                      count > 0 && writeAll(file, std::string_view(piece.data(), count));
            offset += count;
        }
    }
    return written && setEnd(file, content.size) && FlushFileBuffers(file);
}

}  // namespace

RewritePlan planRewrite(const WideString& path) {
    const DWORD attributes = GetFileAttributesW(asWide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return {RewriteMethod::byRename, {}};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {RewriteMethod::refused, "it is a directory"};
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {RewriteMethod::refused, "the file is read-only"};
    HANDLE file = openExisting(path, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) return {RewriteMethod::refused, "the file cannot be opened for writing"};
    RewritePlan plan{RewriteMethod::byRename, {}};
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        plan = {RewriteMethod::stream, "it is a pipe or a device"};
    } else if (GetFileInformationByHandle(file, &information) && information.nNumberOfLinks > 1) {
        plan = {RewriteMethod::inPlace, "the file has more than one link"};
    } else if (!isOwnedByCaller(file)) {
        plan = {RewriteMethod::inPlace, "the file belongs to another user"};
    }
    closeIfOpen(file);
    return plan;
}

struct FileReplacement::State {
    RewriteMethod method = RewriteMethod::refused;
    HANDLE target = INVALID_HANDLE_VALUE;     // the existing file, opened for writing
    HANDLE temporary = INVALID_HANDLE_VALUE;  // the new content, when it replaces the target
    WideString targetPath;
    WideString temporaryPath;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;  // the target's, kept by the replacement
    std::string held;                            // the new content, when it is written in place
    std::size_t written = 0;                     // into the temporary file
    bool failed = false;

    // A disk too full for a second copy of the file may still hold the new content in the
    // old one's place: what the temporary file holds is taken back, and the rest is
    // written in place, where the reservation decides.
    bool fallBackInPlace() {
        const DWORD error = GetLastError();
        if (target == INVALID_HANDLE_VALUE || (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL)) {
            return false;
        }
        held.resize(written);
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(temporary, start, nullptr, FILE_BEGIN)) return false;
        for (std::size_t offset = 0; offset < written;) {
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(written - offset, largestTransfer));
            DWORD count = 0;
            if (!ReadFile(temporary, held.data() + offset, wanted, &count, nullptr) || count == 0) return false;
            offset += count;
        }
        removeTemporary();
        method = RewriteMethod::inPlace;
        return true;
    }

    void removeTemporary() {
        closeIfOpen(temporary);
        if (!temporaryPath.empty()) DeleteFileW(asWide(temporaryPath));
        temporaryPath.clear();
    }
};

FileReplacement::FileReplacement(const WideString& path) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.targetPath = path;
    state.attributes = GetFileAttributesW(asWide(path));
    if (state.attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return;
        // A new file appears whole, under its name, once its content is on disk.
        state.temporary = createTemporaryBeside(path, state.temporaryPath);
        if (state.temporary != INVALID_HANDLE_VALUE) state.method = RewriteMethod::byRename;
        return;
    }
    // Wine running as root would open a read-only file for writing: the attribute decides.
    if ((state.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return;
    state.target = openExisting(path, GENERIC_READ | GENERIC_WRITE);
    if (state.target == INVALID_HANDLE_VALUE) state.target = openExisting(path, GENERIC_WRITE);
    if (state.target == INVALID_HANDLE_VALUE) return;  // an ordinary overwrite would fail too
    if (GetFileType(state.target) != FILE_TYPE_DISK) {
        state.method = RewriteMethod::stream;  // NUL, CON, a pipe
        return;
    }
    state.targetPath = finalPathOf(state.target, path);
    state.method = RewriteMethod::inPlace;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(state.target, &information) || information.nNumberOfLinks > 1) return;
    if (!isOwnedByCaller(state.target)) return;
    state.temporary = createTemporaryBeside(state.targetPath, state.temporaryPath);
    if (state.temporary != INVALID_HANDLE_VALUE) state.method = RewriteMethod::byRename;
}

FileReplacement::~FileReplacement() {
    state_->removeTemporary();
    closeIfOpen(state_->target);
}

bool FileReplacement::isOpen() const { return state_->method != RewriteMethod::refused && !state_->failed; }

bool FileReplacement::write(std::string_view bytes) {
    State& state = *state_;
    if (!isOpen()) return false;
    switch (state.method) {
        case RewriteMethod::byRename:
            if (writeAll(state.temporary, bytes)) {
                state.written += bytes.size();
            } else if (state.fallBackInPlace()) {
                state.held.append(bytes);
            } else {
                state.failed = true;
            }
            break;
        case RewriteMethod::stream: state.failed = !writeAll(state.target, bytes); break;
        case RewriteMethod::inPlace: state.held.append(bytes); break;
        case RewriteMethod::refused: break;
    }
    return !state.failed;
}

bool FileReplacement::commit() {
    State& state = *state_;
    if (!isOpen()) return false;
    state.failed = true;  // a replacement is committed once
    switch (state.method) {
        case RewriteMethod::stream: {
            const HANDLE file = state.target;
            state.target = INVALID_HANDLE_VALUE;
            return CloseHandle(file) != 0;
        }
        case RewriteMethod::inPlace:
            return writeInPlace(state.target,
                                {state.held, INVALID_HANDLE_VALUE, static_cast<LONGLONG>(state.held.size())});
        case RewriteMethod::refused: return false;
        case RewriteMethod::byRename: break;
    }
    if (!FlushFileBuffers(state.temporary)) return false;
    LONGLONG size = 0;
    if (!sizeOf(state.temporary, size)) return false;
    closeIfOpen(state.temporary);
    const LPCWSTR target = asWide(state.targetPath);
    const LPCWSTR temporary = asWide(state.temporaryPath);
    if (state.target == INVALID_HANDLE_VALUE) {
        if (!MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
        state.temporaryPath.clear();
        return true;
    }
    // The replacement keeps the old file's ACL and streams; its attributes (hidden,
    // system) are given back explicitly, which not every implementation does. The old
    // file goes to a name of ours, not to one the system makes up: a program that holds it
    // open may keep it for a moment, and it must be recognisable if it outlives the run.
    closeIfOpen(state.target);
    WideString backupPath;
    HANDLE backup = createTemporaryBeside(state.targetPath, backupPath);
    closeIfOpen(backup);
    const LPCWSTR backupName = backupPath.empty() ? nullptr : asWide(backupPath);
    if (ReplaceFileW(target, temporary, backupName, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        state.temporaryPath.clear();
        SetFileAttributesW(target, state.attributes);
        if (backupName != nullptr) DeleteFileW(backupName);
        return true;
    }
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file went to the backup name, the new one did not follow: the new one
        // takes the name now, or else the old one comes back.
        if (MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            state.temporaryPath.clear();
            SetFileAttributesW(target, state.attributes);
            DeleteFileW(backupName);
            return true;
        }
        MoveFileExW(backupName, target, MOVEFILE_WRITE_THROUGH);
        return false;
    }
    if (backupName != nullptr) DeleteFileW(backupName);
    // Another program holds the file open: the content goes in place, as an ordinary
    // overwrite would put it.
    state.target = openExisting(state.targetPath, GENERIC_WRITE);
    state.temporary = openExisting(state.temporaryPath, GENERIC_READ);
    if (state.target == INVALID_HANDLE_VALUE || state.temporary == INVALID_HANDLE_VALUE) return false;
    const bool written = writeInPlace(state.target, {{}, state.temporary, size});
    state.removeTemporary();
    return written;
}

}  // namespace instconf
