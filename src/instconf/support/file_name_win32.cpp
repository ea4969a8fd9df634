#include "instconf/support/file_name_win32.h"

#include <winternl.h>

#include <string>

#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

// As the call asks: the buffer grows to the length it reports, whatever that is.
WideString finalNameOf(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return {};
        // On success the length leaves out the terminating NUL, on a short buffer it counts it: a
        // 300-character path gives 301, then 300 with a buffer of 301.
        if (length < name.size()) return fromWide(std::wstring(name.data(), length).c_str());
        name.assign(length, L'\0');
    }
}

// The system's own name of the object, which Wine gives at any length where its
// GetFinalPathNameByHandleW stops at MAX_PATH. "\??\C:\..." is "\\?\C:\..." to Win32.
WideString objectNameOf(HANDLE file) {
    std::string buffer(sizeof(OBJECT_NAME_INFORMATION) + MAX_PATH * sizeof(wchar_t), '\0');
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = NtQueryObject(file, ObjectNameInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &needed);
        if (NT_SUCCESS(status)) break;
        // A failure that asks for no more room has another cause, and trying again would loop
        // forever.
        if (needed <= buffer.size()) return {};
        buffer.assign(needed, '\0');
    }
    // The name's characters lie inside buffer, which must live until nt has copied them; Length
    // counts bytes, not characters.
    const UNICODE_STRING& name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data())->Name;
    const WideString nt(reinterpret_cast<const char16_t*>(name.Buffer), name.Length / sizeof(wchar_t));
    if (nt.compare(0, 4, u"\\??\\") != 0) return {};
    return u"\\\\?\\" + nt.substr(4);
}

bool identify(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(file, &information) != 0;
}

}  // namespace

bool namesFile(const WideString& path, HANDLE file) {
    // Asks for attributes alone and shares everything, so that handles already open on the file do
    // not block this one.
    const HANDLE named = CreateFileW(asWide(path), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION one, other;
    // A file index is unique only within its volume, hence the serial number too.
    const bool same = named != INVALID_HANDLE_VALUE && identify(named, one) && identify(file, other) &&
                      one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    return same;
}

WideString verifiedNameOf(HANDLE file) {
    WideString name = finalNameOf(file);
    if (!name.empty() && namesFile(name, file)) return name;
    name = objectNameOf(file);
    return !name.empty() && namesFile(name, file) ? name : WideString();
}

HANDLE openWaitingOutSharing(const WideString& path, DWORD access, DWORD disposition) {
    constexpr int retries = 100;
    constexpr DWORD pauseMilliseconds = 100;
    for (int attempt = 0;; ++attempt) {
        const HANDLE file =
            CreateFileW(asWide(path), access, shareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || attempt == retries) {
            return file;
        }
        Sleep(pauseMilliseconds);
    }
}

// For "C:\a\b.txt" this gives "C:\a\", to which a file name can be appended directly.
WideString folderOf(const WideString& name) {
    const std::size_t separator = name.find_last_of(u"\\/");
    return separator == WideString::npos ? WideString() : name.substr(0, separator + 1);
}

}  // namespace instconf
