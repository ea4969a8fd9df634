#include "instconf/support/temporary_file_win32.h"

#include <cstring>
#include <string>

#include "instconf/support/file_name_win32.h"
#include "instconf/support/temporary_name.h"
#include "instconf/support/wide_win32.h"

namespace instconf {

HANDLE createTemporaryIn(const WideString& folder, WideString& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + freshTemporaryName();
        const HANDLE file = CreateFileW(asWide(path), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            if (deleteOnClose(file, true)) return file;
            CloseHandle(file);
            DeleteFileW(asWide(path));
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    path.clear();
    return INVALID_HANDLE_VALUE;
}

bool deleteOnClose(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool renameOver(HANDLE file, const WideString& path) {
    const std::size_t nameBytes = path.size() * sizeof(char16_t);
    std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, path.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace instconf
