// The checker's reading of an NSIS build: a document, a header, a define of the build and a
// script, all from the input, judged plain and with --diff (never --run, which would start
// instconf). The first byte chooses: bit 0 judges the header within the script (--in),
// bit 1 hands the define on as -D, bit 2 asks for the report as JSON. Then come the
// document, the header and the define, each ended by a 0xFF byte, and the script is the
// rest. Every status must be 0 or 1 and agree with the report: an error exactly where the
// check fails, and a JSON object whole; a hang or an abort is what the fuzzer finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_files.h"
#include "instconf/app/argument_list.h"
#include "instconf/check/checker.h"
#include "instconf/support/utf8.h"

namespace {

std::string_view nextPart(std::string_view& input) {
    const std::size_t end = std::min(input.find('\xFF'), input.size());
    const std::string_view part = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    return part;
}

}  // namespace

// The fuzzer judges the checker's own reading: makensis, a process per input, is kept off
// the PATH of this program alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PATH", "/nonexistent", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned choice = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view document = nextPart(input), header = nextPart(input), define = nextPart(input);
    using instconf::fuzz::writeInput;
    const auto bytes = [](std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); };
    const instconf::WideString config = writeInput("config.xml", bytes(document), document.size());
    const instconf::WideString defs = writeInput("defs.nsh", bytes(header), header.size());
    const instconf::WideString script = writeInput("setup.nsi", bytes(input), input.size());

    for (const char16_t* mode : {u"", u"--diff"}) {
        instconf::ArgumentList arguments;
        if (*mode != u'\0') arguments.push_back(mode);
        arguments.insert(arguments.end(), {u"-nsconfig", config, (choice & 1) != 0 ? defs : script});
        if ((choice & 1) != 0) arguments.insert(arguments.end(), {u"--in", script});
        if ((choice & 2) != 0) arguments.push_back(u"-D" + instconf::decodeText(define));
        const bool json = (choice & 4) != 0;
        if (json) arguments.push_back(u"--format=json");
        std::ostringstream out, err, diff;
        const int status = instconf::runChecker(arguments, out, err, diff);
        const std::string report = out.str();
        if (status == 2 && (choice & 2) != 0) continue;  // a define that is no option
        if (status != 0 && status != 1) std::abort();
        const bool failed = report.find(json ? "\"severity\":\"error\"" : ": error: ") != std::string::npos;
        if (failed != (status == 1)) std::abort();
        if (json && (report.rfind("{\"version\":1,", 0) != 0 || report.size() < 3 ||
                     report.compare(report.size() - 3, 3, "]}\n") != 0)) {
            std::abort();
        }
    }
    return 0;
}
