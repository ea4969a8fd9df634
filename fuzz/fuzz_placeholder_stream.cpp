// The stream of the five replacements against five plain passes over the whole script. The
// first byte gives the largest piece the script is written in, the second the stream's
// capacity; then come the values and the script (see fuzz_input.h).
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

    std::vector<instconf::Replacement> replacements;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < input.values.size(); ++i) {
        const std::string& placeholder = instconf::test::productPlaceholderNames[i];
        replacements.push_back({placeholder, std::string(input.values[i])});
        pairs.emplace_back(placeholder, std::string(input.values[i]));
    }
    instconf::test::StringSink output;
    instconf::PlaceholderStream stream(replacements, output, capacity);
    // Piece sizes vary with the script's own bytes, down to one byte.
    for (std::string_view script = input.script; !script.empty();) {
        const std::size_t piece = std::min(script.size(), 1 + static_cast<unsigned char>(script[0]) % largestPiece);
        stream.write(script.substr(0, piece));
        script.remove_prefix(piece);
    }
    stream.finish();
    if (output.text != instconf::test::fivePasses(std::string(input.script), pairs)) std::abort();
    return 0;
}
