/*
 * Runs makensis.exe without a window and collects what it prints. scriptInput puts the script into
 * a temporary file that serves as standard input, a pipe brings the output back, and the text
 * counts only when the exit code is 0. Handle closes what is still open on each way out.
 */
#include "instconf/check/makensis.h"

#include <windows.h>

#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
};

// A temporary file that holds the script for makensis's standard input, gone when closed.
bool scriptInput(std::string_view script, Handle& input) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"ick", 0, name) == 0) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    input.handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (input.handle == INVALID_HANDLE_VALUE) {
        // GetTempFileNameW has already created the file, and without an open handle nothing else
        // would delete it.
        DeleteFileW(name);
        return false;
    }
    DWORD written = 0;
    return WriteFile(input.handle, script.data(), static_cast<DWORD>(script.size()), &written, nullptr) &&
           written == script.size() && SetFilePointer(input.handle, 0, nullptr, FILE_BEGIN) == 0;
}

}  // namespace

std::optional<std::string> preprocessWithMakensis(std::string_view script, const WideString& folder) {
    Handle input, readEnd, writeEnd;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!scriptInput(script, input) || !CreatePipe(&readEnd.handle, &writeEnd.handle, &inherit, 0) ||
        !SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0)) {
        return std::nullopt;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.handle;
    startup.hStdOutput = writeEnd.handle;
    startup.hStdError = nullptr;
    // CreateProcessW may write into its command line, so this has to be a buffer of our own and
    // not a literal.
    std::wstring commandLine = L"makensis.exe -NOCD -SAFEPPO -";
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.empty() ? nullptr : asWide(folder), &startup, &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    CloseHandle(writeEnd.handle);
    // Reset so that the destructor does not close the same handle twice. The close itself must
    // precede the loop, since ReadFile ends only when no write end is left open.
    writeEnd.handle = INVALID_HANDLE_VALUE;
    std::string text;
    char piece[1 << 16];
    for (DWORD count = 0; ReadFile(readEnd.handle, piece, sizeof piece, &count, nullptr) && count != 0;) {
        text.append(piece, count);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so that an exit code that cannot be read gives none.
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (status != 0) return std::nullopt;
    return text;
}

}  // namespace instconf
