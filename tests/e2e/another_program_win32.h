#pragma once

// What the tests' small Windows programs share: how they name a sharing mode, and how they
// start a program and wait for it.
#include <windows.h>

#include <string>

namespace instconf::test {

// "r", "rw", "rwd": which of reading, writing and deleting another program shares.
inline DWORD sharingOf(const std::wstring& letters) {
    DWORD sharing = 0;
    if (letters.find(L'r') != std::wstring::npos) sharing |= FILE_SHARE_READ;
    if (letters.find(L'w') != std::wstring::npos) sharing |= FILE_SHARE_WRITE;
    if (letters.find(L'd') != std::wstring::npos) sharing |= FILE_SHARE_DELETE;
    return sharing;
}

// Starts program with exactly commandLine and waits for it: its exit code, or 101 when it
// could not be started.
inline int runAndWait(const std::wstring& program, std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 101;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 102;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

}  // namespace instconf::test
