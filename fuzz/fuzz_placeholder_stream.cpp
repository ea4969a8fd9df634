// The stream of the five replacements against five plain passes over the whole script. The
// first byte gives the largest piece the script is written in, the second the stream's
// capacity; then come the values and the script (see fuzz_input.h). A script that starts
// with a UTF-16 byte-order mark is a stream of two-byte units, its placeholders in UTF-16
// of that byte order and each value without an odd last byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/five_passes.h"
#include "instconf/commands/placeholder_stream.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t largestPiece = 1 + data[0];
    const std::size_t capacity = 1 + data[1];
    const instconf::fuzz::ValuesAndScript input = instconf::fuzz::valuesAndScript(data + 2, size - 2);

    const std::string_view mark = input.script.substr(0, 2);
    const std::size_t unitSize = mark == "\xFF\xFE" || mark == "\xFE\xFF" ? 2 : 1;
    std::vector<instconf::Replacement> replacements;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < input.values.size(); ++i) {
        std::string placeholder = instconf::test::productPlaceholderNames[i];
        if (unitSize == 2) {
            std::string units;
            for (const char c : placeholder) units += mark == "\xFF\xFE" ? std::string{c, '\0'} : std::string{'\0', c};
            placeholder = units;
        }
        const std::string_view value = input.values[i].substr(0, input.values[i].size() / unitSize * unitSize);
        replacements.push_back({placeholder, std::string(value)});
        pairs.emplace_back(placeholder, std::string(value));
    }
    instconf::test::StringSink output;
    instconf::PlaceholderStream stream(replacements, output, capacity, unitSize);
    // Piece sizes vary with the script's own bytes, down to one byte.
    for (std::string_view script = input.script; !script.empty();) {
        const std::size_t piece = std::min(script.size(), 1 + static_cast<unsigned char>(script[0]) % largestPiece);
        stream.write(script.substr(0, piece));
        script.remove_prefix(piece);
    }
    stream.finish();
    const std::string script(input.script);
    const std::string expected = unitSize == 2 ? instconf::test::fivePassesInUnits(script, pairs)
                                               : instconf::test::fivePasses(script, pairs);
    if (output.text != expected) std::abort();
    return 0;
}
