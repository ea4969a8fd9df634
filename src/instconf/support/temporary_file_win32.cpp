#include "instconf/support/temporary_file_win32.h"

#include <cstring>
#include <string>

#include "instconf/support/file_name_win32.h"
#include "instconf/support/temporary_name.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

// Gives the file that the handle holds the name path, over the file of that name, through
// the handle: it never has to be opened again.
bool renameOver(HANDLE file, const WideString& path) {
    const std::size_t nameBytes = path.size() * sizeof(char16_t);
    // The struct already holds one unit of FileName, so the zero fill leaves the name terminated:
    // 10 units add 20 bytes.
    std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, path.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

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

// The old file goes to a name of ours, not to one the system makes up: a program that holds
// it open may keep it for a moment, and it must be recognisable if it outlives the run.
bool replaceKeepingAccess(const WideString& path, HANDLE temporary, const WideString& temporaryPath) {
    const WideString backupPath = folderOf(path) + freshTemporaryName();
    if (ReplaceFileW(asWide(path), asWide(temporaryPath), asWide(backupPath), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        DeleteFileW(asWide(backupPath));
        return true;
    }
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return false;
    // The old file went to the backup name, the new one did not follow: the new one takes
    // the name now, or else the old one comes back.
    if (!renameOver(temporary, path)) {
        MoveFileExW(asWide(backupPath), asWide(path), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    DeleteFileW(asWide(backupPath));
    return true;
}

}  // namespace instconf
