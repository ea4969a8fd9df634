// host_threads FOLDER: a program of someone else's that loads one document and reads it from
// eight threads at once through a const InstallerConfig&, each thread also filling and
// querying files of its own. Every answer must be the document's; under ThreadSanitizer no
// access may race. It ends 1 with what it found wrong.
#include <instconf/instconf.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host_check.h"

namespace {

constexpr int threads = 8;
constexpr int rounds = 300;
constexpr int components = 40;
constexpr int items = 25;

using host::expect;
using host::read;

std::string number(int n) { return std::to_string(n); }

// The document: components c0..c39 of items n0..n24 whose values say where they are; the
// application's settings come last, so that each lookup walks past the others.
std::string document() {
    std::string xml = "<installer>";
    for (int c = 0; c < components; ++c) {
        xml += "<component cid=\"c" + number(c) + "\">";
        for (int i = 0; i < items; ++i) {
            xml += "<item name=\"n" + number(i) + "\" value=\"" + number(c) + "." + number(i) + "\"/>";
        }
        xml += "</component>";
    }
    xml += "<component cid=\"com.installer.appconfigures\">"
           "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>"
           "<item name=\"ns_app_displayname\" value=\"Northwind Notes\"/></component></installer>";
    return xml;
}

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void lookUp(const instconf::InstallerConfig& config, int thread, const std::string& folder) {
    for (int round = 0; round < rounds; ++round) {
        const int c = (thread * 7 + round) % components;
        const int i = (thread + round * 3) % items;
        const std::string where = number(c) + "." + number(i);
        const std::u16string component = wide("c" + number(c));
        const std::u16string name = wide("n" + number(i));
        expect(config.isLoaded(), "the document is no longer loaded");
        expect(config.getConfigure(component, name) == wide(where), "a wrong value for " + where);
        const instconf::ConfigItem item = config.findItem(component, name);
        const auto value = item.find(u"value");
        expect(value != item.end() && value->second == wide(where), "a wrong item for " + where);
        expect(config.componentItems(component).size() == items, "a wrong number of items in c" + number(c));
        expect(config.getAppConfigure(u"ns_app_version") == u"3.2.1.0", "a wrong version");
        expect(config.getConfigure(u"missing", name).empty(), "a value of a missing component");
    }
    // And the commands, on files of this thread's own, beside the other threads' lookups.
    const std::string script = folder + "/setup" + number(thread) + ".nsi";
    const std::string output = folder + "/version" + number(thread) + ".txt";
    host::write(script, "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\n");
    const instconf::CommandResult filled = instconf::substitutePlaceholders(folder + "/installer.xml", script);
    const instconf::CommandResult queried =
        instconf::queryConfigurationValue(folder + "/installer.xml", "ns_app_version", output);
    expect(filled.done() && read(script) == "Name \"Northwind Notes\"\n", "a fill failed: " + filled.reason);
    expect(queried.done() && read(output) == "3.2.1.0", "a query failed: " + queried.reason);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    host::write(folder + "/installer.xml", document());
    instconf::InstallerConfig settings;
    expect(settings.load(folder + "/installer.xml"), "the document did not load");
    if (!settings.isLoaded()) return 1;
    const instconf::InstallerConfig& shared = settings;
    std::vector<std::thread> running;
    for (int thread = 0; thread < threads; ++thread) running.emplace_back(lookUp, std::cref(shared), thread, folder);
    for (std::thread& thread : running) thread.join();
    return host::status("eight threads, every answer the document's");
}
