#include <windows.h>

#include "instconf/app/command_line_win32.h"
#include "instconf/app/dispatch.h"
#include "instconf/support/wide_win32.h"

// A GUI-subsystem program: no console, no window. Nothing is shown and the exit code is 0
// whatever happens; a caller judges a run by the file it wrote.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        instconf::dispatchCommand(instconf::argumentsFromCommandLine(instconf::fromWide(GetCommandLineW())));
    } catch (...) {
    }
    return 0;
}
