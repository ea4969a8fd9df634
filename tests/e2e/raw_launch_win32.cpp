// raw_launch COMMANDFILE [SHARING FILE]: starts instconf.exe, found beside this program,
// with exactly the command line stored (UTF-8) in COMMANDFILE, and exits with its exit
// code. Wine makes a Windows command line of its own from Unix arguments; this hands
// instconf.exe the raw line that a Windows caller of CreateProcessW would.
//
// With SHARING ("r", "rw" or "rwd": which of read, write and delete it shares) it first
// opens FILE as another program would (an editor, an indexer, a virus scanner) and closes
// it only after instconf.exe has ended.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "another_program_win32.h"

namespace {

using instconf::test::sharingOf;

std::wstring widened(const std::string& utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4) return 100;
    std::ifstream in(argv[1], std::ios::binary);
    std::wstring commandLine = widened(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));

    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc == 4) {
        held = CreateFileW(argv[3], GENERIC_READ, sharingOf(argv[2]), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (held == INVALID_HANDLE_VALUE) return 103;
    }

    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"instconf.exe";

    const int exitCode = instconf::test::runAndWait(program, commandLine);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return exitCode;
}
