#include <csignal>

#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"
#include "instconf/config/page_memory.h"
#include "instconf/support/temporary_file_linux.h"

// Nothing is printed and the exit code is 0 whatever happens: a caller judges a run by the
// file it wrote. A write into a closed pipe or past a file-size limit fails like any other
// write instead of ending the run by a signal. What the whole process shares is set up here,
// never by the library, which a host program may call: a signal that ends the run removes
// what the writer made, and pugixml takes its memory from the document's own pages.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    instconf::removeTemporaryFilesOnSignals();
    instconf::takePugixmlMemoryFromPages();
    try {
        instconf::dispatchCommand(instconf::argumentsFromArgv(argc, argv));
    } catch (...) {
    }
    return 0;
}
