// Starts instconf.exe, found beside this program, with exactly the command line stored
// (UTF-8) in the file named by the only argument, and exits with its exit code. Wine makes
// a Windows command line of its own from Unix arguments; this hands instconf.exe the raw
// line that a Windows caller of CreateProcessW would.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 100;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring commandLine(utf8.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), commandLine.data(),
                                           static_cast<int>(commandLine.size()));
    commandLine.resize(static_cast<std::size_t>(length));

    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"instconf.exe";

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
