#include "instconf/check/makensis.h"

#include <windows.h>

#include <iostream>

#include "instconf/app/command_line_win32.h"
#include "instconf/support/file_name_win32.h"
#include "instconf/support/utf8.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
};

// A temporary file that a child may inherit, gone when closed.
bool temporaryFile(Handle& file) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"ick", 0, name) == 0) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    file.handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, shareAll, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return false;
    }
    return true;
}

bool readBack(const Handle& file, std::string& text) {
    if (SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN) != 0) return false;
    char piece[1 << 16];
    for (DWORD count = 0;;) {
        if (!ReadFile(file.handle, piece, sizeof piece, &count, nullptr)) return false;  // not the end: an error
        if (count == 0) return true;
        text.append(piece, count);
    }
}

}  // namespace

MakensisRun runMakensis(const std::vector<std::string>& arguments, std::string_view input, const WideString& folder) {
    MakensisRun run;
    Handle inputFile, output, errors;
    DWORD written = 0;
    if (!temporaryFile(inputFile) || !temporaryFile(output) || !temporaryFile(errors)) {
        run.why = "makensis is not run: no temporary file for its input and output (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    if ((!input.empty() && !WriteFile(inputFile.handle, input.data(), static_cast<DWORD>(input.size()), &written, nullptr)) ||
        written != input.size() || SetFilePointer(inputFile.handle, 0, nullptr, FILE_BEGIN) != 0) {
        run.why = "makensis is not run: its input cannot be written to a temporary file (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputFile.handle;
    startup.hStdOutput = output.handle;
    startup.hStdError = errors.handle;
    std::wstring commandLine = L"makensis.exe";
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        appendQuotedArgument(commandLine, decodeText(argument));
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.empty() ? nullptr : asWide(folder), &startup, &process)) {
        const DWORD error = GetLastError();
        run.why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                      ? "makensis is not on the PATH"
                      : "makensis cannot be started (error " + std::to_string(error) + ")";
        return run;
    }
    CloseHandle(process.hThread);
    // A large script takes makensis many seconds: past a moment, the check says why it waits.
    if (WaitForSingleObject(process.hProcess, makensisQuietMilliseconds) == WAIT_TIMEOUT) {
        std::cerr << waitingForMakensis(input.size()) << std::flush;
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    run.ran = readBack(output, run.output) && readBack(errors, run.errors);
    if (!run.ran) run.why = "makensis's output cannot be read back (error " + std::to_string(GetLastError()) + ")";
    run.stopped = status != 0;
    return run;
}

}  // namespace instconf
