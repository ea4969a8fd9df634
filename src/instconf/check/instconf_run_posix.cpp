// Linux: the checker's own folder is read from /proc/self/exe, and its pipes are named by
// /dev/fd.
#include "instconf/check/instconf_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "instconf/config/document_file.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

extern char** environ;

namespace instconf {
namespace {

std::string besideThisProgram(const char* name) {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) == self.size()) return {};
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + name;
}

}  // namespace

InstconfRun runInstconfBeside(const ArgumentList& arguments) {
    InstconfRun run;
    const std::string program = besideThisProgram("instconf");
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        run.failure = "there is no instconf beside the checker to run (" + program + ")";
        return run;
    }
    std::vector<std::string> texts{program};
    for (const WideString& argument : arguments) texts.push_back(encodeText(argument));
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        run.failure = program + " could not be started: " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        run.failure = "instconf was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      ::strsignal(WTERMSIG(status)) + ")";
        return run;
    }
    run.ended = true;
    return run;
}

// The reader's end has no FD_CLOEXEC, so that the instconf started next inherits it; the
// writer's end has, so that the reader sees the end once the bytes are written. The pipe
// is made just before its one reader, and nothing else is started meanwhile.
DocumentPipe::DocumentPipe(std::string_view bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::fcntl(ends[0], F_SETFD, 0);
    handle_ = ends[0];
    path_ = decodeText("/dev/fd/" + std::to_string(ends[0]));
    // A write into a pipe whose readers are gone fails (SIGPIPE is ignored), and ends it.
    server_ = std::thread([bytes, writer = ends[1]] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t count = ::write(writer, bytes.data() + at, bytes.size() - at);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            at += static_cast<std::size_t>(count);
        }
        ::close(writer);
    });
}

DocumentPipe::~DocumentPipe() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (server_.joinable()) server_.join();
}

// Read as instconf reads a pipe (without a writer it ends at once), but never waiting more
// than pipeSilenceSeconds for a piece; a little past the largest document, so that the
// readers served it refuse it as they would the pipe.
ServedDocument::ServedDocument(const WideString& path) : path_(path) {
    struct stat status;
    const std::string name = encodeText(path);
    if (::stat(name.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // left to the reports, which say why
    std::string bytes;
    const ReadPiece piece(pieceSize);
    while (bytes.size() <= maxDocumentSize) {
        const ssize_t count = ::read(fd, piece.data(), piece.size());
        if (count > 0) {
            bytes.append(piece.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            failure_ = std::strerror(errno);
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int events = ::poll(&ready, 1, pipeSilenceSeconds * 1000);
        if (events == 0) {
            failure_ = "its writer wrote nothing for " + std::to_string(pipeSilenceSeconds) +
                       " seconds, and instconf would wait for it for ever";
            break;
        }
        if (events < 0 && errno != EINTR) {
            failure_ = std::strerror(errno);
            break;
        }
    }
    ::close(fd);
    if (failure_.empty()) bytes_ = std::move(bytes);
}

}  // namespace instconf
