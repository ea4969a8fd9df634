#include <csignal>

#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"

// Nothing is printed and the exit code is 0 whatever happens: a caller judges a run by the
// file it wrote. A write into a closed pipe or past a file-size limit fails like any other
// write instead of ending the run by a signal.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        instconf::dispatchCommand(instconf::argumentsFromArgv(argc, argv));
    } catch (...) {
    }
    return 0;
}
