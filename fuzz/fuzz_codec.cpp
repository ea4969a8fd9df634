// Any bytes, decoded and encoded again, come back unchanged; any UTF-16 text encodes to
// something when it is not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "instconf/support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (instconf::encodeText(instconf::decodeText(bytes)) != bytes) std::abort();

    const std::u16string_view units(reinterpret_cast<const char16_t*>(data), size / 2);
    if (instconf::encodeText(units).empty() != units.empty()) std::abort();
    return 0;
}
