/*
 * Reads files and replaces them through Win32 handles. InputFile reads straight from a handle it
 * owns and takes its error text from the thread's last-error value. FileReplacement instead fills
 * a temporary file in the target's own directory, and only commit renames it over the target, so a
 * failed or abandoned write leaves the old content alone. The order is construct, write as often
 * as needed, commit; the destructor removes a temporary that was not committed.
 */
#include <windows.h>

#include <string>

#include "support/file_system.h"
#include "support/utf8.h"
#include "support/wide_win32.h"

namespace instconf {
namespace {

// Sharing deletion as well lets another process rename or delete the file while it is open here.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile count in a DWORD, which a 64-bit size_t can exceed, so one call moves at
// most 1 GiB.
constexpr DWORD largestTransfer = 1u << 30;

HANDLE openExisting(const WideString& path, DWORD access) {
    return CreateFileW(asWide(path), access, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A short count is a failure too: under a file-size limit Wine reports one, not an error.
bool writeAll(HANDLE file, std::string_view bytes) {
    // 2.5 GiB take three calls, of 1, 1 and 0.5 GiB; an empty view takes none and succeeds.
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < largestTransfer ? static_cast<DWORD>(bytes.size()) : largestTransfer;
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written != chunk) return false;
        bytes.remove_prefix(chunk);
    }
    return true;
}

// ".NAME.PID-N.tmp" beside path, created exclusively: a name that exists is passed over.
HANDLE createTemporaryBeside(const WideString& path, WideString& name) {
    // The colon counts as a separator for drive-relative paths: "C:a.txt" gives the prefix
    // "C:.a.txt.PID-", still in the directory that the path means.
    const std::size_t separator = path.find_last_of(u"\\/:");
    const std::size_t baseStart = separator == WideString::npos ? 0 : separator + 1;
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    const WideString prefix = path.substr(0, baseStart) + u"." + path.substr(baseStart) + u"." +
                              WideString(pid.begin(), pid.end()) + u"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring number = std::to_wstring(attempt);
        name = prefix + WideString(number.begin(), number.end()) + u".tmp";
        const HANDLE file =
            CreateFileW(asWide(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name clash earns another attempt; success and any other error both end the loop,
        // and the handle tells the caller which it was.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

InputFile::InputFile(const WideString& path)
    : handle_(reinterpret_cast<std::intptr_t>(openExisting(path, GENERIC_READ))) {
    LARGE_INTEGER size;
    if (isOpen() && GetFileSizeEx(handleOf(handle_), &size)) size_ = static_cast<std::size_t>(size.QuadPart);
}

InputFile::~InputFile() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

bool InputFile::isOpen() const { return handleOf(handle_) != INVALID_HANDLE_VALUE; }

// Gives the bytes read, 0 at the end of the file and -1 on failure. A call may deliver less than
// size, so a caller wanting everything repeats it until 0.
std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = size < largestTransfer ? static_cast<DWORD>(size) : largestTransfer;
    if (!ReadFile(handleOf(handle_), buffer, wanted, &count, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(count);
}

std::string InputFile::errorText() const {
    // Fetched before anything else, since later system calls may overwrite it; for the same reason
    // errorText has to be asked for right after the failure.
    const DWORD error = GetLastError();
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text / sizeof *text, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;  // its line end
    if (length == 0) return "error " + std::to_string(error);
    return encodeText(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

struct FileReplacement::State {
    HANDLE file = INVALID_HANDLE_VALUE;
    WideString target;
    // Not empty while the destructor still has a file to delete.
    WideString temporary;
    // Stays true once set, so content with a gap in it can never be committed.
    bool failed = false;
};

FileReplacement::FileReplacement(const WideString& path) : state_(std::make_unique<State>()) {
    state_->target = path;
    const DWORD attributes = GetFileAttributesW(asWide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a file that could be opened for writing may be replaced. The read-only
        // attribute is tested too, because Wine running as root would open such a file.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return;
        const HANDLE probe = openExisting(path, GENERIC_WRITE);
        if (probe == INVALID_HANDLE_VALUE) return;
        // The file that the open reached, through any symbolic link: the link stays and
        // its target gets the new content, as with an ordinary overwrite.
        std::wstring finalPath(MAX_PATH, L'\0');
        // On success the length excludes the terminator; when the buffer is too small it is the
        // size needed, terminator included. That is why a result of MAX_PATH or more leads to a
        // second call.
        DWORD length = GetFinalPathNameByHandleW(probe, finalPath.data(), MAX_PATH, FILE_NAME_NORMALIZED);
        if (length >= MAX_PATH) {
            finalPath.resize(length);
            length = GetFinalPathNameByHandleW(probe, finalPath.data(), length, FILE_NAME_NORMALIZED);
        }
        // If the final path cannot be had, the target remains the path as given.
        if (length > 0 && length < finalPath.size()) state_->target = fromWide(finalPath.c_str());
        CloseHandle(probe);
    }
    state_->file = createTemporaryBeside(state_->target, state_->temporary);
    if (state_->file == INVALID_HANDLE_VALUE) state_->temporary.clear();
}

FileReplacement::~FileReplacement() {
    // The temporary was opened without sharing, so it could not be deleted while this handle is
    // open.
    if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
    if (!state_->temporary.empty()) DeleteFileW(asWide(state_->temporary));
}

bool FileReplacement::isOpen() const { return state_->file != INVALID_HANDLE_VALUE && !state_->failed; }

bool FileReplacement::write(std::string_view bytes) {
    if (!isOpen() || !writeAll(state_->file, bytes)) state_->failed = true;
    return !state_->failed;
}

bool FileReplacement::commit() {
    if (state_->file == INVALID_HANDLE_VALUE) return false;
    // Closed before the rename for the same lack of sharing, and even after a failed write;
    // resetting the handle keeps the destructor from closing it twice.
    const bool closed = CloseHandle(state_->file) != 0;
    state_->file = INVALID_HANDLE_VALUE;
    if (state_->failed || !closed) return false;
    // Without MOVEFILE_COPY_ALLOWED this works within one volume only, hence a temporary beside
    // the target. If it fails, the temporary's name is kept for the destructor.
    if (!MoveFileExW(asWide(state_->temporary), asWide(state_->target), MOVEFILE_REPLACE_EXISTING)) return false;
    state_->temporary.clear();
    return true;
}

}  // namespace instconf
