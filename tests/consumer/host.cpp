// host FOLDER: a program of someone else's that has pugixml, signal handlers and threads of
// its own, and fills and queries in-process in FOLDER (empty, its own) from two threads at
// once. It says what it found wrong and ends 1, or ends 0 when the library left its
// handlers, its signal masks, its memory functions and its own document as they were.
#include <instconf/instconf.h>

#include <pugixml.hpp>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_check.h"

namespace {

using host::expect;
using host::read;
using host::write;

// The host's own memory functions for pugixml: a header before each block counts it, so
// that a block freed here that they did not allocate, or one left over, shows.
std::atomic<long> blocksLive{0};
constexpr std::size_t header = 16;
constexpr unsigned char hostMark = 0xA5;

void* hostAllocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(header + size));
    if (block == nullptr) return nullptr;
    block[0] = hostMark;
    ++blocksLive;
    return block + header;
}

void hostDeallocate(void* memory) {
    unsigned char* block = static_cast<unsigned char*>(memory) - header;
    if (block[0] != hostMark) std::abort();  // not one of the host's blocks
    block[0] = 0;
    --blocksLive;
    std::free(block);
}

// The host's handler, with flags that the library has no reason to change.
extern "C" void hostHandler(int) {}
const int hostSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGALRM, SIGRTMIN};

std::string serialized(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// The signals of a set, as numbers (the bytes of a sigset_t past the system's own are
// not its members).
std::string members(const sigset_t& set) {
    std::string shown;
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&set, number) == 1) shown += std::to_string(number) + " ";
    }
    return shown;
}

// The signals that the calling thread holds back.
std::string heldSignals() {
    sigset_t held;
    pthread_sigmask(SIG_SETMASK, nullptr, &held);
    return members(held);
}

const char* const document =
    "<installer><component cid=\"com.installer.appconfigures\">"
    "<item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>"
    "<item name=\"ns_app_internalname\" value=\"NorthwindNotes\"/>"
    "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>"
    "<item name=\"ns_app_publisher\" value=\"Northwind GmbH\"/>"
    "<item name=\"ns_app_legal\" value=\"\xC2\xA9 2026\"/>"
    "</component></installer>";
const char* const script = "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n!define V \"PRODUCT_VERSION_VALUE\"\n";
const char* const filled = "Name \"Northwind Notes\"\n!define V \"3.2.1.0\"\n";

// What one of the host's threads does, with UTF-8 paths or UTF-16 ones: a fill, a query,
// and the signals it held before and after them.
struct Work {
    std::string script;
    std::string output;
    bool utf8;
    instconf::CommandResult fill;
    instconf::CommandResult query;
    std::string heldBefore;
    std::string heldAfter;
};

void run(Work& work, const std::string& config, std::shared_future<void> start) {
    // Each thread holds a signal of its own, which must still be held afterwards.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, work.utf8 ? SIGUSR1 : SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &own, nullptr);
    work.heldBefore = heldSignals();
    start.wait();
    if (work.utf8) {
        work.fill = instconf::substitutePlaceholders(config, work.script);
        work.query = instconf::queryConfigurationValue(config, "ns_app_version", work.output);
    } else {
        const instconf::WideString wideConfig = instconf::decodeText(config);
        work.fill = instconf::substitutePlaceholders(wideConfig, instconf::decodeText(work.script));
        const instconf::WideString output = instconf::decodeText(work.output);
        work.query = instconf::queryConfigurationValue(wideConfig, u"ns_app_version", output);
    }
    work.heldAfter = heldSignals();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];

    pugi::set_memory_management_functions(hostAllocate, hostDeallocate);
    struct sigaction hostAction {};
    hostAction.sa_handler = hostHandler;
    hostAction.sa_flags = SA_RESTART;
    struct sigaction installed[std::size(hostSignals)] = {};
    for (std::size_t i = 0; i < std::size(hostSignals); ++i) {
        sigaction(hostSignals[i], &hostAction, nullptr);
        sigaction(hostSignals[i], nullptr, &installed[i]);  // as the system reports it
    }

    // The host's own document, made before the calls and changed and freed after them.
    std::string expectedXml;
    {
        auto* own = new pugi::xml_document;
        pugi::xml_node list = own->append_child("list");
        for (int i = 0; i < 2000; ++i) list.append_child("entry").append_attribute("n") = i;
        expectedXml = serialized(*own);

        const std::string config = folder + "/installer.xml";
        write(config, document);
        Work works[] = {{folder + "/first.nsi", folder + "/first.txt", true, {}, {}, {}, {}},
                        {folder + "/second.nsi", folder + "/second.txt", false, {}, {}, {}, {}}};
        for (const Work& work : works) write(work.script, script);
        // The second script has a second name: it is overwritten in place, with the signals
        // of its thread held back meanwhile.
        expect(link(works[1].script.c_str(), (folder + "/second-link.nsi").c_str()) == 0, "no second link");

        std::promise<void> start;
        const std::shared_future<void> started = start.get_future().share();
        std::thread first(run, std::ref(works[0]), config, started);
        std::thread second(run, std::ref(works[1]), config, started);
        start.set_value();
        first.join();
        second.join();

        for (const Work& work : works) {
            expect(work.fill.done(), work.script + " not filled: " + work.fill.reason);
            expect(work.query.done(), work.output + " not written: " + work.query.reason);
            expect(read(work.script) == filled, work.script + " holds: " + read(work.script));
            expect(read(work.output) == "3.2.1.0", work.output + " holds: " + read(work.output));
            expect(work.heldAfter == work.heldBefore,
                   "a thread held " + work.heldBefore + "before and " + work.heldAfter + "after");
        }
        expect(read(folder + "/second-link.nsi") == filled, "the second script was not written in place");

        const instconf::CommandResult missing =
            instconf::substitutePlaceholders(folder + "/missing.xml", works[0].script);
        expect(missing.fault == instconf::CommandResult::Fault::document && !missing.reason.empty(),
               "a missing document gave: " + missing.reason);

        instconf::InstallerConfig settings;
        expect(settings.load(config), "the document did not load");
        expect(settings.getAppConfigure(u"ns_app_publisher") == u"Northwind GmbH", "the publisher was not found");

        expect(serialized(*own) == expectedXml, "the host's document changed");
        own->child("list").append_child("after").append_attribute("calls") = 2;
        expect(own->child("list").last_child().attribute("calls").as_int() == 2, "the host's document takes no more");
        delete own;
    }

    expect(blocksLive == 0, "the host's memory functions left " + std::to_string(blocksLive.load()) + " blocks");
    expect(pugi::get_memory_allocation_function() == hostAllocate &&
               pugi::get_memory_deallocation_function() == hostDeallocate,
           "pugixml's memory functions are no longer the host's");
    for (std::size_t i = 0; i < std::size(hostSignals); ++i) {
        struct sigaction now {};
        sigaction(hostSignals[i], nullptr, &now);
        expect(now.sa_handler == hostHandler && now.sa_flags == installed[i].sa_flags &&
                   members(now.sa_mask) == members(installed[i].sa_mask),
               "the handler of signal " + std::to_string(hostSignals[i]) + " is no longer the host's");
    }
    expect(heldSignals().empty(), "the main thread holds " + heldSignals());
    sigset_t pending;
    sigpending(&pending);
    for (const int number : hostSignals) {
        expect(sigismember(&pending, number) == 0, "signal " + std::to_string(number) + " is pending");
    }
    return host::status("handlers, masks, memory functions and document as they were");
}
