#include "instconf/check/makensis.h"

#include <windows.h>

#include <iostream>
#include <thread>

#include "instconf/app/command_line_win32.h"
#include "instconf/support/utf8.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() { close(); }
    void close() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

// An anonymous pipe: the child inherits its end, this program keeps the other. The script
// and what makensis prints pass through pipes, never through a file of the checker's own,
// which a file-size limit (SIGXFSZ under Wine, which a Windows program cannot ignore) could
// end the checker on.
bool pipeTo(Handle& childs, Handle& ours, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inherit, 0)) return false;
    childs.handle = childReads ? reading : writing;
    ours.handle = childReads ? writing : reading;
    return SetHandleInformation(ours.handle, HANDLE_FLAG_INHERIT, 0) != 0;
}

// Reads the pipe to its end (its writer closed it).
void readAll(const Handle& pipe, std::string& text) {
    char piece[1 << 16];
    for (DWORD count = 0; ReadFile(pipe.handle, piece, sizeof piece, &count, nullptr) && count > 0;) {
        text.append(piece, count);
    }
}

// Writes the script into the pipe until it is all there or makensis has closed its end.
void writeAll(Handle& pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < (1u << 20) ? static_cast<DWORD>(bytes.size()) : (1u << 20);
        DWORD written = 0;
        if (!WriteFile(pipe.handle, bytes.data(), chunk, &written, nullptr) || written == 0) break;
        bytes.remove_prefix(written);
    }
    pipe.close();
}

}  // namespace

MakensisRun runMakensis(const std::vector<std::string>& arguments, std::string_view input, const WideString& folder) {
    MakensisRun run;
    Handle childInput, inputOurs, output, outputOurs, errors, errorsOurs;
    if (!pipeTo(childInput, inputOurs, true) || !pipeTo(output, outputOurs, false) || !pipeTo(errors, errorsOurs, false)) {
        run.why = "makensis is not run: no pipe for its input and output (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.handle;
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
    // The child's ends are the child's alone now: each pipe ends when makensis closes it.
    childInput.close();
    output.close();
    errors.close();
    std::thread writer([&] { writeAll(inputOurs, input); });
    std::thread errorReader([&] { readAll(errorsOurs, run.errors); });
    std::thread outputReader([&] { readAll(outputOurs, run.output); });
    // A large script takes makensis many seconds: past a moment, the check says why it waits.
    if (WaitForSingleObject(process.hProcess, makensisQuietMilliseconds) == WAIT_TIMEOUT) {
        std::cerr << waitingForMakensis(input.size()) << std::flush;
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    outputReader.join();
    errorReader.join();
    writer.join();
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    run.ran = true;
    run.stopped = status != 0;
    return run;
}

}  // namespace instconf
