#include <windows.h>

#include <string>

#include "instconf/support/characters.h"
#include "instconf/support/file_name_win32.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD largestTransfer = 1u << 30;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's description of its last error, without its line end.
std::string lastErrorText() {
    const DWORD error = GetLastError();
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text / sizeof *text, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
    if (length == 0) return "error " + std::to_string(error);
    return encodeText(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// A named pipe, \\.\pipe\NAME or \\?\pipe\NAME, either slash, in the form that
// WaitNamedPipeW takes; empty for any other path.
std::wstring pipeNameOf(const WideString& path) {
    const auto isSeparator = [](char16_t unit) { return unit == u'\\' || unit == u'/'; };
    if (path.size() < 10 || !isSeparator(path[0]) || !isSeparator(path[1]) || (path[2] != u'.' && path[2] != u'?') ||
        !isSeparator(path[3]) || !isSeparator(path[8])) {
        return {};
    }
    const std::string word = asciiLower(encodeText(path.substr(4, 4)));
    if (word != "pipe") return {};
    return L"\\\\.\\pipe\\" + std::wstring(asWide(path.substr(9)));
}

}  // namespace

// A named pipe is asked whether its server waits for a client, which takes none of its
// connections: a program that serves a document once keeps it for the read.
bool isFileReadable(const WideString& path, std::string* why) {
    const std::wstring pipe = pipeNameOf(path);
    if (!pipe.empty()) {
        if (WaitNamedPipeW(pipe.c_str(), 1) != 0) return true;
        if (why != nullptr) *why = lastErrorText();
        return false;
    }
    const InputFile file(path);
    if (!file.isOpen() && why != nullptr) *why = file.errorText();
    return file.isOpen();
}

bool isSystemPath(std::u16string_view) { return true; }

bool isSystemPath(std::string_view path) { return isValidUtf8(path); }

// A path into the device namespace (\\.\pipe\..., \\.\COM1) is not asked at all: asking
// could open it.
bool isRegularFileAt(const WideString& path) {
    if (!pipeNameOf(path).empty() || path.rfind(u"\\\\.\\", 0) == 0 || path.rfind(u"//./", 0) == 0) return false;
    const DWORD attributes = GetFileAttributesW(asWide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// A device (COM1, CON, and "aux.txt", which names the device AUX) is closed again at once:
// it could be read for ever. Another program's open without sharing is waited out.
InputFile::InputFile(const WideString& path)
    : handle_(reinterpret_cast<std::intptr_t>(openWaitingOutSharing(path, GENERIC_READ, OPEN_EXISTING))) {
    if (!isOpen()) {
        error_ = lastErrorText();
        return;
    }
    const DWORD type = GetFileType(handleOf(handle_));
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        error_ = "it is a device, not a file";
        CloseHandle(handleOf(handle_));
        handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
        return;
    }
    LARGE_INTEGER size;
    regular_ = type == FILE_TYPE_DISK;
    if (regular_ && GetFileSizeEx(handleOf(handle_), &size)) size_ = static_cast<std::size_t>(size.QuadPart);
}

InputFile::~InputFile() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

bool InputFile::isOpen() const { return handleOf(handle_) != INVALID_HANDLE_VALUE; }

std::ptrdiff_t InputFile::read(char* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD wanted = size < largestTransfer ? static_cast<DWORD>(size) : largestTransfer;
    if (!ReadFile(handleOf(handle_), buffer, wanted, &count, nullptr)) {
        // The writer of a pipe closing its end is the pipe's end, not an error.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        error_ = lastErrorText();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace instconf
