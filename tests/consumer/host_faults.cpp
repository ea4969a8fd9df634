// host_faults FOLDER: a program of someone else's that calls the library where it must say
// no: paths that are not valid UTF-16, and memory that runs out. Each is a fault with its
// reason, no exception reaches the host, and no file changes; a lookup that finds nothing
// needs no memory. It ends 1 with what it found wrong.
#include <instconf/instconf.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "host_check.h"

// The host's own allocator, which refuses every block while noMemory is set.
std::atomic<bool> noMemory{false};

void* operator new(std::size_t size) {
    void* block = noMemory ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using Fault = instconf::CommandResult::Fault;

using host::expect;
using host::read;
using host::write;

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

const std::string settings = "<installer><component cid=\"com.installer.appconfigures\">"
                             "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>";
const std::string script = "!define V \"PRODUCT_VERSION_VALUE\"\n";

// A lone surrogate would reach the system as U+FFFD, the name of another file, which is
// there: the call is refused and that file stays as it was. U+DC80..U+DCFF stand for the
// bytes that are not UTF-8, and reach the file of those bytes.
void lonePaths(const std::string& folder) {
    const std::u16string at = instconf::decodeText(folder + "/");
    const std::string replaced = folder + "/\xEF\xBF\xBD";  // U+FFFD
    write(folder + "/config.xml", settings + "</component></installer>");
    write(replaced + ".xml", settings + "</component></installer>");
    write(replaced + ".nsi", script);
    const std::u16string config = at + u"config.xml";
    const struct {
        const char* what;
        instconf::CommandResult result;
    } cases[] = {
        {"a script", instconf::substitutePlaceholders(config, at + u"\xD800.nsi")},
        {"a document", instconf::substitutePlaceholders(at + u"\xDFFF.xml", at + u"\uFFFD.nsi")},
        {"an output", instconf::queryConfigurationValue(config, u"ns_app_version", at + u"\xDBFF.txt")},
        {"a document, queried", instconf::queryConfigurationValue(at + u"\xDC00.xml", u"ns_app_version", at + u"v.txt")},
    };
    for (const auto& c : cases) {
        expect(c.result.fault == Fault::arguments && c.result.reason.find("not valid UTF-16") != std::string::npos,
               std::string("a lone surrogate in ") + c.what + "'s path gave: " + c.result.reason);
    }
    expect(read(replaced + ".nsi") == script, "the script named U+FFFD was filled");
    expect(!exists(replaced + ".txt") && !exists(folder + "/v.txt"), "an output was written");
    instconf::InstallerConfig loaded;
    expect(!loaded.load(at + u"\xD800.xml") && loaded.loadReport().outcome == instconf::LoadReport::Outcome::unreadable,
           "a document with a lone surrogate in its path was loaded");

    write(folder + "/\x80.nsi", script);
    const instconf::CommandResult escaped = instconf::substitutePlaceholders(config, at + u"\xDC80.nsi");
    expect(escaped.done() && read(folder + "/\x80.nsi") == "!define V \"3.2.1.0\"\n",
           "the script named by the byte 0x80 was not filled: " + escaped.reason);
}

// A value of 120 MB in an address space of 200 MB: its text does not fit, and both commands
// say so; in one of 100 MB, where the document itself does not fit, so do they and a load.
// The host goes on. In a child, so that the limits end with it.
void memoryRunsOut(const std::string& folder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)folder;
    std::puts("host_faults: memory that runs out is not tried under a sanitizer, which maps terabytes of shadow");
#else
    const std::string config = folder + "/large.xml";
    {
        std::ofstream out(config, std::ios::binary);
        out << settings << "<item name=\"ns_app_legal\" value=\"" << std::string(120 << 20, 'x') << "\"/>"
            << "</component></installer>";
    }
    write(folder + "/large.nsi", "PRODUCT_LEGAL_VALUE\n");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const auto outOfMemory = [](const instconf::CommandResult& result) {
            return result.fault == Fault::memory && result.reason == "memory ran out";
        };
        for (const int megabytes : {200, 100}) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(megabytes) << 20;
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            if (!outOfMemory(instconf::queryConfigurationValue(config, "ns_app_legal", folder + "/legal.txt")) ||
                !outOfMemory(instconf::substitutePlaceholders(config, folder + "/large.nsi"))) {
                _exit(3);
            }
        }
        instconf::InstallerConfig settings;
        const bool loaded = settings.load(config);
        _exit(!loaded && settings.loadReport().reason == instconf::LoadReport::noMemory ? 0 : 4);
    }
    int status = 0;
    expect(child > 0 && waitpid(child, &status, 0) == child, "no child");
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           WIFSIGNALED(status) ? "an exception or a signal ended the host: signal " + std::to_string(WTERMSIG(status))
                               : "memory that ran out was not said (status 3: by a command, 4: by a load): status " +
                                     std::to_string(WEXITSTATUS(status)));
    expect(read(folder + "/large.nsi") == "PRODUCT_LEGAL_VALUE\n", "the script changed");
    expect(!exists(folder + "/legal.txt"), "an output was left");
#endif
}

// Whether a document is loaded, and a lookup that finds nothing, return what they return
// without a block of memory: the host's allocator refuses every one meanwhile.
void lookupsWithoutMemory(const std::string& folder) {
    write(folder + "/lookups.xml", settings + "</component></installer>");
    instconf::InstallerConfig config;
    const bool loaded = config.load(folder + "/lookups.xml");
    const std::u16string missing = u"ns_app_missing", other = u"com.installer.other";
    bool stillLoaded = false, empty = false, emptyApp = false, threw = false;
    noMemory = true;
    try {
        stillLoaded = config.isLoaded();
        empty = config.getConfigure(other, missing).empty();
        emptyApp = config.getAppConfigure(missing).empty();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    noMemory = false;
    expect(loaded && !threw && stillLoaded && empty && emptyApp,
           threw ? "a lookup that finds nothing asked for memory" : "a lookup without memory gave a wrong answer");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    lonePaths(folder);
    memoryRunsOut(folder);
    lookupsWithoutMemory(folder);
    return host::status("every fault said, no exception, no file changed");
}
