// other_program ACTION ARGUMENT... -- PROGRAM ARGUMENT...: does what another Windows program
// does to a file while PROGRAM runs, and exits with PROGRAM's exit code (100 and above: its
// own failures). PROGRAM's arguments are quoted as Windows splits them; none holds a quote.
//
//   map FILE            maps FILE whole, as an editor or an indexer does, before PROGRAM
//                       starts, and unmaps it after PROGRAM has ended
//   hold SHARING FILE [RELEASE]
//                       holds FILE open for reading, sharing SHARING ("r", "rw", "rwd":
//                       which of read, write and delete) from before PROGRAM starts until
//                       after it has ended, or, given RELEASE, until a file of that name
//                       appears (the test's signal) or PROGRAM has ended
//   scan SHARING FOLDER opens each file of FOLDER for a moment and reads it, again and
//                       again, sharing SHARING, as an indexer or a virus scanner does,
//                       from before PROGRAM starts until after it has ended
//   serve PIPE FILE     serves FILE's bytes to the first client of the named pipe PIPE
//                       (\\.\pipe\NAME), as a program that generates a document does, and
//                       to no other, from before PROGRAM starts
//   mute PIPE           takes the first client of the named pipe PIPE, and writes it
//                       nothing until PROGRAM has ended, as a generator that hangs does
//   squat KIND FILE     holds a KIND ("mutex" or "event") of the name that instconf's runs
//                       of FILE take turns by, from before PROGRAM starts until it has ended
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "another_program_win32.h"
#include "instconf/support/run_turn_win32.h"

namespace {

using instconf::test::sharingOf;

int runProgram(int argc, wchar_t** argv, int first) {
    std::wstring commandLine;
    for (int i = first; i < argc; ++i) commandLine += (i == first ? L"\"" : L" \"") + std::wstring(argv[i]) + L"\"";
    return instconf::test::runAndWait(argv[first], commandLine);
}

// One pass over the folder: every file opened, read and closed again.
void scanOnce(const std::wstring& folder, DWORD sharing) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const HANDLE file = CreateFileW((folder + L"\\" + found.cFileName).c_str(), GENERIC_READ, sharing, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        char buffer[4096];
        DWORD count = 0;
        ReadFile(file, buffer, sizeof buffer, &count, nullptr);
        CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int separator = 1;
    while (separator < argc && std::wstring(argv[separator]) != L"--") ++separator;
    if (argc < 5 || separator + 1 >= argc) return 100;
    const std::wstring action = argv[1];
    const int program = separator + 1;

    if (action == L"map") {
        const HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 103;
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        CloseHandle(file);  // the mapping keeps the file, as it does for an editor that closed it
        if (view == nullptr) return 104;
        const int exitCode = runProgram(argc, argv, program);
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return exitCode;
    }
    if (action == L"hold") {
        const HANDLE file = CreateFileW(argv[3], GENERIC_READ, sharingOf(argv[2]), nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 103;
        if (separator == 4) {
            const int exitCode = runProgram(argc, argv, program);
            CloseHandle(file);
            return exitCode;
        }
        std::atomic<bool> ended{false};
        std::thread releaser([&] {
            while (!ended && GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES) Sleep(10);
            CloseHandle(file);
        });
        const int exitCode = runProgram(argc, argv, program);
        ended = true;
        releaser.join();
        return exitCode;
    }
    if (action == L"serve" || action == L"mute") {
        const bool mute = action == L"mute";
        std::string bytes;
        if (!mute) {
            const HANDLE source = CreateFileW(argv[3], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (source == INVALID_HANDLE_VALUE) return 103;
            bytes.resize(GetFileSize(source, nullptr));
            DWORD count = 0;
            const bool read =
                bytes.empty() || ReadFile(source, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
            CloseHandle(source);
            if (!read || count != bytes.size()) return 104;
        }
        const HANDLE pipe = CreateNamedPipeW(argv[2], PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                             static_cast<DWORD>(bytes.size()) + 1, 0, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 105;
        std::atomic<bool> connected{false};
        std::atomic<bool> ended{false};
        std::thread server([&] {
            if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
                connected = true;
                DWORD written = 0;
                if (!mute) WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
                if (!mute) FlushFileBuffers(pipe);  // until the client has read it all
                while (mute && !ended) Sleep(10);
            }
            connected = true;
            CloseHandle(pipe);  // the client's end of the document
        });
        const int exitCode = runProgram(argc, argv, program);
        ended = true;
        // A server still waiting for its one client is let go by a client of its own.
        const HANDLE self = connected ? INVALID_HANDLE_VALUE : CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        server.join();
        if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
        return exitCode;
    }
    if (action == L"squat") {
        const HANDLE file = CreateFileW(argv[3], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 103;
        const std::wstring name = instconf::runTurnName(file);
        CloseHandle(file);
        const bool mutex = std::wstring(argv[2]) == L"mutex";
        const HANDLE squatted = mutex ? CreateMutexW(nullptr, TRUE, name.c_str())
                                      : CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        if (squatted == nullptr) return 104;
        const int exitCode = runProgram(argc, argv, program);
        CloseHandle(squatted);
        return exitCode;
    }
    if (action == L"scan") {
        const std::wstring folder = argv[3];
        const DWORD sharing = sharingOf(argv[2]);
        std::atomic<bool> done{false};
        scanOnce(folder, sharing);
        std::thread scanner([&] {
            while (!done) scanOnce(folder, sharing);
        });
        const int exitCode = runProgram(argc, argv, program);
        done = true;
        scanner.join();
        return exitCode;
    }
    return 100;
}
