#include <windows.h>

#include <string>

#include "support/file_system.h"
#include "support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD largestTransfer = 1u << 30;

// Owns one handle; close() reports the error that a plain destructor would lose.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

FileHandle openExisting(const WideString& path, DWORD access) {
    return FileHandle(CreateFileW(asWide(path), access, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A short count is a failure too: under a file-size limit Wine reports one, not an error.
bool writeAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = content.size() < largestTransfer ? static_cast<DWORD>(content.size())
                                                             : largestTransfer;
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written != chunk) {
            return false;
        }
        content.remove_prefix(chunk);
    }
    return true;
}

// A new file beside path, created exclusively so that nothing planted at its name is used.
FileHandle createTemporaryBeside(const WideString& path, WideString& name) {
    const std::size_t separator = path.find_last_of(u"\\/:");
    const WideString directory = separator == WideString::npos ? WideString() : path.substr(0, separator + 1);
    const WideString base = separator == WideString::npos ? path : path.substr(separator + 1);
    const auto unique = std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetTickCount64());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring suffix = L"." + unique + std::to_wstring(attempt) + L".tmp";
        name = directory + u"." + base + WideString(suffix.begin(), suffix.end());
        const HANDLE file = CreateFileW(asWide(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return FileHandle(file);
    }
    return FileHandle(INVALID_HANDLE_VALUE);
}

}  // namespace

bool canOpenForReading(const WideString& path) {
    return openExisting(path, GENERIC_READ).valid();
}

bool readFileBytes(const WideString& path, std::string& content) {
    FileHandle file = openExisting(path, GENERIC_READ);
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) return false;
    // One byte beyond the known size, so that the read that meets the end needs no growth.
    content.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) content.resize(content.size() * 2);
        const std::size_t room = content.size() - used;
        DWORD count = 0;
        if (!ReadFile(file.get(), &content[used], room < largestTransfer ? static_cast<DWORD>(room) : largestTransfer,
                      &count, nullptr)) {
            return false;
        }
        if (count == 0) break;
        used += count;
    }
    content.resize(used);
    return true;
}

bool writeFileBytes(const WideString& path, std::string_view content) {
    const DWORD attributes = GetFileAttributesW(asWide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a file that could be opened for writing may be replaced. The read-only
        // attribute is tested too, because Wine running as root would open such a file.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 || !openExisting(path, GENERIC_WRITE).valid()) return false;
    }

    WideString temporary;
    FileHandle file = createTemporaryBeside(path, temporary);
    if (!file.valid()) return false;
    bool ok = writeAll(file.get(), content);
    ok = file.close() && ok;
    ok = ok && MoveFileExW(asWide(temporary), asWide(path), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileW(asWide(temporary));
    return ok;
}

}  // namespace instconf
