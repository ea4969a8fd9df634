#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "instconf/app/argument_list.h"
#include "instconf/check/checker.h"

// A standard stream that the caller closed is opened on /dev/null, as instconf does, so that
// no file that the checker looks at takes its number and passes for the caller's own stream.
int main(int argc, char** argv) {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);  // the lowest free number
    }
    try {
        return instconf::runChecker(instconf::argumentsFromArgv(argc, argv), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
