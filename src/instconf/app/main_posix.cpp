#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"
#include "instconf/app/program_start_posix.h"
#include "instconf/support/temporary_file_linux.h"

// Nothing is printed and the exit code is 0 whatever happens: a caller judges a run by the
// file it wrote. A signal that ends the run removes what the writer made.
int main(int argc, char** argv) {
    instconf::startProgram();
    instconf::removeTemporaryFilesOnSignals();
    try {
        instconf::dispatchCommand(instconf::argumentsFromArgv(argc, argv));
    } catch (...) {
    }
    return 0;
}
