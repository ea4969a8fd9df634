// durable_rewrite FILE: the floor of any tool that rewrites FILE so that a crash leaves the
// old content or the new one. It reads FILE in 1 MB pieces and writes them unchanged into
// a temporary file in the same folder, flushes that to disk, renames it over FILE (which
// frees the old file's blocks) and flushes the folder: what instconf -nsconfig does, less
// the work on the bytes. Exits 1 on any failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// At the start of a page: the kernel's copy into a buffer a few bytes past one (where the
// heap puts a large one) costs several times as much on some processors, and a floor pays
// no more than it must.
alignas(4096) char piece[1 << 20];

bool copyInto(int from, int to) {
    for (;;) {
        const ssize_t count = read(from, piece, sizeof piece);
        if (count < 0) return false;
        if (count == 0) return true;
        if (!writeAll(to, piece, static_cast<std::size_t>(count))) return false;
    }
}

bool rewrite(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temporary = folder + "/.durable_rewrite-XXXXXX";
    const int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const int to = mkstemp(temporary.data());
    bool done = to >= 0 && copyInto(from, to) && fsync(to) == 0;
    close(from);
    if (to >= 0 && close(to) != 0) done = false;
    done = done && rename(temporary.c_str(), path.c_str()) == 0;
    if (!done) {
        if (to >= 0) unlink(temporary.c_str());
        return false;
    }
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    done = directory >= 0 && fsync(directory) == 0;
    if (directory >= 0) close(directory);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: durable_rewrite FILE\n");
        return 2;
    }
    return rewrite(argv[1]) ? 0 : 1;
}
