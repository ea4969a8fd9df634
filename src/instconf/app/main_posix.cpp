#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"

// Nothing is printed and the exit code is 0 whatever happens: a caller judges a run by the
// file it wrote. A write into a closed pipe or past a file-size limit fails like any other
// write instead of ending the run by a signal. A standard stream that the caller closed is
// opened on /dev/null, as a daemon's are, so that no file of the run takes its number and
// passes for the caller's own stream.
int main(int argc, char** argv) {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);  // the lowest free number
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        instconf::dispatchCommand(instconf::argumentsFromArgv(argc, argv));
    } catch (...) {
    }
    return 0;
}
