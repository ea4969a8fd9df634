#include "instconf/app/program_start_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "instconf/config/page_memory.h"
#include "instconf/support/callers_descriptors_linux.h"

namespace instconf {

void startProgram() {
    recordCallersDescriptors();  // before a standard stream is put on /dev/null
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);  // the lowest free number
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    takePugixmlMemoryFromPages();
}

}  // namespace instconf
