#include "instconf/check/instconf_run.h"

#include <windows.h>

#include <string>

#include "instconf/app/command_line_win32.h"
#include "instconf/support/utf8.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

std::wstring besideThisProgram(const wchar_t* name) {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length == 0) return {};
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(2 * self.size());
    }
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? encodeText(fromWide(text)) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

InstconfRun runInstconfBeside(const ArgumentList& arguments) {
    InstconfRun run;
    const std::wstring program = besideThisProgram(L"instconf.exe");
    if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        run.failure = "there is no instconf.exe beside the checker to run (" + encodeText(fromWide(program.c_str())) + ")";
        return run;
    }
    std::wstring line;
    appendQuotedArgument(line, fromWide(program.c_str()));
    for (const WideString& argument : arguments) {
        line += L' ';
        appendQuotedArgument(line, argument);
    }
    // instconf.exe gets the caller's standard streams, as a batch file's line would give it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        run.failure = "instconf.exe could not be started: " + systemMessage(GetLastError());
        return run;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    run.ended = true;
    return run;
}

}  // namespace instconf
