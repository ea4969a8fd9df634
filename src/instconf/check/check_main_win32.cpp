#include <windows.h>

#include <iostream>

#include "instconf/app/command_line_win32.h"
#include "instconf/check/checker.h"
#include "instconf/config/page_memory.h"
#include "instconf/support/wide_win32.h"

// A console program, unlike instconf.exe: it is there to be read. Its report is UTF-8.
int wmain(int, wchar_t**) {
    SetConsoleOutputCP(CP_UTF8);
    instconf::takePugixmlMemoryFromPages();  // for the whole process, as instconf.exe does
    try {
        const instconf::WideString commandLine = instconf::fromWide(GetCommandLineW());
        return instconf::runChecker(instconf::argumentsFromCommandLine(commandLine), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
