#include <windows.h>

#include "instconf/app/command_line_win32.h"
#include "instconf/app/dispatch.h"
#include "instconf/config/page_memory.h"
#include "instconf/support/wide_win32.h"

// A GUI-subsystem program: no console, no window. Nothing is shown and the exit code is 0
// whatever happens; a caller judges a run by the file it wrote. pugixml takes its memory from
// the document's own pages, for the whole process: set up here, never by the library.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    instconf::takePugixmlMemoryFromPages();
    try {
        instconf::dispatchCommand(instconf::argumentsFromCommandLine(instconf::fromWide(GetCommandLineW())));
    } catch (...) {
    }
    return 0;
}
