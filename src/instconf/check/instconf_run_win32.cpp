#include "instconf/check/instconf_run.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "instconf/app/command_line_win32.h"
#include "instconf/config/document_file.h"
#include "instconf/support/input_file.h"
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

// A name of 128 random bits: no other program guesses it before the pipe is made, and the
// first instance flag makes sure that no other program made it first.
std::wstring unguessablePipeName() {
    unsigned char random[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
    std::wstring name = L"\\\\.\\pipe\\instconf-check-";
    for (const unsigned char byte : random) {
        wchar_t digits[3];
        std::swprintf(digits, 3, L"%02x", byte);
        name += digits;
    }
    return name;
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

// One instance, outbound only, for local clients: its first client is served the bytes,
// and the pipe is gone once it has read them or gone away. Only its owner may open it: a
// pipe's default access lets everyone read.
DocumentPipe::DocumentPipe(std::string_view bytes) {
    const std::wstring name = unguessablePipeName();
    if (name.empty()) return;
    PSECURITY_DESCRIPTOR ownerOnly = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;OW)", SDDL_REVISION_1, &ownerOnly,
                                                              nullptr)) {
        return;
    }
    SECURITY_ATTRIBUTES security{sizeof security, ownerOnly, FALSE};
    const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 0, 0,
                                         &security);
    LocalFree(ownerOnly);
    if (pipe == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(pipe);
    path_ = fromWide(name.c_str());
    server_ = std::thread([bytes, pipe] {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            for (std::size_t at = 0; at < bytes.size();) {
                const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
                DWORD written = 0;
                if (!WriteFile(pipe, bytes.data() + at, wanted, &written, nullptr) || written == 0) break;
                at += written;
            }
            FlushFileBuffers(pipe);  // until the client has read it all, or gone
        }
        CloseHandle(pipe);
    });
}

// A server still waiting for its one client is let go by a client of the checker's own,
// which closes at once; a client that came is served or gone by now.
DocumentPipe::~DocumentPipe() {
    if (!server_.joinable()) return;
    const HANDLE self = CreateFileW(asWide(path_), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
    server_.join();
}

// Only a pipe is read here: the open takes its one connection, which is why it is read once.
// Each read is waited for at most pipeSilenceSeconds, and a little past the largest
// document, so that the readers served it refuse it as they would the pipe.
ServedDocument::ServedDocument(const WideString& path) : path_(path) {
    if (isRegularFileAt(path)) return;
    const HANDLE pipe = CreateFileW(asWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return;  // left to the reports, which say why
    if (GetFileType(pipe) != FILE_TYPE_PIPE) {
        CloseHandle(pipe);
        return;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string bytes;
    const ReadPiece piece(pieceSize);
    while (overlapped.hEvent != nullptr && bytes.size() <= maxDocumentSize) {
        DWORD count = 0;
        DWORD error = ReadFile(pipe, piece.data(), static_cast<DWORD>(piece.size()), nullptr, &overlapped)
                          ? ERROR_SUCCESS
                          : GetLastError();
        if (error == ERROR_IO_PENDING) {
            if (WaitForSingleObject(overlapped.hEvent, pipeSilenceSeconds * 1000) != WAIT_OBJECT_0) {
                CancelIo(pipe);
                GetOverlappedResult(pipe, &overlapped, &count, TRUE);
                failure_ = "its writer wrote nothing for " + std::to_string(pipeSilenceSeconds) +
                           " seconds, and instconf would wait for it for ever";
                break;
            }
            error = ERROR_SUCCESS;
        }
        if (error == ERROR_SUCCESS && !GetOverlappedResult(pipe, &overlapped, &count, FALSE)) error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) break;  // the writer closed its end: the pipe's end
        if (error != ERROR_SUCCESS) {
            failure_ = systemMessage(error);
            break;
        }
        bytes.append(piece.data(), count);
    }
    if (overlapped.hEvent == nullptr) failure_ = systemMessage(GetLastError());
    else CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
    if (failure_.empty()) bytes_ = std::move(bytes);
}

}  // namespace instconf
