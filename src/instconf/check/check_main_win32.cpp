#include <windows.h>

#include <iostream>
#include <streambuf>

#include "instconf/app/command_line_win32.h"
#include "instconf/check/checker.h"
#include "instconf/config/page_memory.h"
#include "instconf/support/wide_win32.h"

namespace {

// The console's own output handle, past the C runtime's text mode: a diff keeps the line
// ends of the file it shows, where the report's lines end in CR LF.
class UntranslatedOutput final : public std::streambuf {
protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        DWORD written = 0;
        const BOOL done = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
        return done ? static_cast<std::streamsize>(written) : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
};

}  // namespace

// A console program, unlike instconf.exe: it is there to be read. Its report is UTF-8.
int wmain(int, wchar_t**) {
    SetConsoleOutputCP(CP_UTF8);
    instconf::takePugixmlMemoryFromPages();  // for the whole process, as instconf.exe does
    UntranslatedOutput untranslated;
    std::ostream diff(&untranslated);
    try {
        const instconf::WideString commandLine = instconf::fromWide(GetCommandLineW());
        return instconf::runChecker(instconf::argumentsFromCommandLine(commandLine), std::cout, std::cerr, diff);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
