// replaceAll against the plainest implementation there is. The input is split at its first
// two 0xFF bytes into source, placeholder and value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/replace_all.h"
#include "support/utf8.h"

namespace {

instconf::WideString plainReplaceAll(const instconf::WideString& source, const instconf::WideString& placeholder,
                                     const instconf::WideString& value) {
    // An empty placeholder would be found at every position without moving resume forward, and the
    // loop would never end.
    if (placeholder.empty()) return source;
    instconf::WideString result;
    std::size_t resume = 0;
    for (std::size_t at; (at = source.find(placeholder, resume)) != instconf::WideString::npos;) {
        result += source.substr(resume, at - resume) + value;
        // The search goes on behind the occurrence in the source, so values are not searched and
        // matches do not overlap: aaa with aa replaced by b gives ba.
        resume = at + placeholder.size();
    }
    return result + source.substr(resume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const std::size_t cut = std::min(input.find('\xFF'), input.size());
        parts[i] = input.substr(0, cut);
        // Without a 0xFF byte the part takes all the input, and the minimum keeps the removal in
        // range: for two bytes, min(3, 2) is 2. The later parts are then empty.
        input.remove_prefix(std::min(cut + 1, input.size()));
    }
    parts[2] = input;
    const instconf::WideString source = instconf::decodeText(parts[0]);
    const instconf::WideString placeholder = instconf::decodeText(parts[1]);
    const instconf::WideString value = instconf::decodeText(parts[2]);
    if (instconf::replaceAll(source, placeholder, value) != plainReplaceAll(source, placeholder, value)) std::abort();
    return 0;
}
