// host_readers FOLDER: a program of someone else's that has the script open itself, with
// fopen("r") and std::ifstream, which set no close-on-exec, and reads it from threads of its
// own while it fills the script in-process. The script is replaced by rename, as for any
// other reader: a new file takes its name, and what the host holds keeps the old content,
// whole. The same for an output that the host reads. It ends 1 with what it found wrong.
#include <instconf/instconf.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host_check.h"

namespace {

using host::expect;

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::string readAll(std::FILE* file) {
    std::rewind(file);
    std::string bytes;
    char buffer[65536];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, count);
    return bytes;
}

std::string readAll(std::ifstream& in) {
    in.clear();
    in.seekg(0);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads each round until the fill is done, and once more after it; the sizes of what the
// reader should not have seen.
template <typename Read, typename Accept>
std::vector<std::size_t> readUntil(const std::atomic<bool>& done, Read read, Accept accept) {
    std::vector<std::size_t> wrong;
    for (bool last = false; !last;) {
        last = done.load();
        const std::string content = read();
        if (!accept(content)) wrong.push_back(content.size());
    }
    return wrong;
}

const char* const document =
    "<installer><component cid=\"com.installer.appconfigures\">"
    "<item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>"
    "<item name=\"ns_app_version\" value=\"3.2.1.0\"/>"
    "<item name=\"ns_app_legal\" value=\"\xC2\xA9 2026\"/>"
    "</component></installer>";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const std::string config = folder + "/installer.xml";
    const std::string script = folder + "/setup.nsi";
    host::write(config, document);

    // Large enough that an overwrite in place takes many writes, each of which a reader
    // could see half of.
    std::string before, after;
    for (int i = 0; i < 100000; ++i) {
        before += "Name \"PRODUCT_DISPLAY_NAME_VALUE\" ; PRODUCT_LEGAL_VALUE\n";
        after += "Name \"Northwind Notes\" ; \xC2\xA9 2026\n";
    }
    host::write(script, before);
    const ino_t oldInode = inodeOf(script);

    std::FILE* held = std::fopen(script.c_str(), "r");
    std::ifstream heldStream(script, std::ios::binary);
    expect(held != nullptr && heldStream.is_open(), "the script could not be opened");
    if (held == nullptr || !heldStream.is_open()) return 1;

    std::atomic<bool> done{false};
    const auto old = [&](const std::string& content) { return content == before; };
    const auto either = [&](const std::string& content) { return content == before || content == after; };
    std::vector<std::size_t> wrongHeld, wrongStream, wrongByName;
    std::thread first([&] { wrongHeld = readUntil(done, [&] { return readAll(held); }, old); });
    std::thread second([&] { wrongStream = readUntil(done, [&] { return readAll(heldStream); }, old); });
    std::thread third([&] { wrongByName = readUntil(done, [&] { return host::read(script); }, either); });
    const instconf::CommandResult filled = instconf::substitutePlaceholders(config, script);
    done = true;
    first.join();
    second.join();
    third.join();

    expect(filled.done(), "not filled: " + filled.reason);
    expect(host::read(script) == after, "the script does not hold its new content");
    expect(inodeOf(script) != oldInode, "the script was overwritten in place, not replaced by a new file");
    for (const std::size_t size : wrongHeld) expect(false, "fopen's file read " + std::to_string(size) + " other bytes");
    for (const std::size_t size : wrongStream) expect(false, "the ifstream read " + std::to_string(size) + " other bytes");
    for (const std::size_t size : wrongByName) {
        expect(false, "a read by name gave " + std::to_string(size) + " bytes of neither content");
    }
    std::fclose(held);

    const std::string output = folder + "/version.txt";
    host::write(output, "old");
    const ino_t oldOutput = inodeOf(output);
    std::ifstream heldOutput(output, std::ios::binary);
    const instconf::CommandResult queried = instconf::queryConfigurationValue(config, "ns_app_version", output);
    expect(queried.done(), "not queried: " + queried.reason);
    expect(host::read(output) == "3.2.1.0", "the output holds " + host::read(output));
    expect(inodeOf(output) != oldOutput, "the output was overwritten in place, not replaced by a new file");
    expect(readAll(heldOutput) == "old", "the host's open output no longer reads the old content");

    return host::status("replaced by rename, and every read whole");
}
