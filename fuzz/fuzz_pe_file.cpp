// Arbitrary bytes as a Windows program file, and the same bytes followed by a hole of 3 GiB
// as an installer's payload would follow them: --installer reads its version resource
// within its limit, never past the file's end, only the first 64 bytes of a file that does
// not start with MZ, and says why when it finds none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "instconf/check/pe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::uint64_t tail : {std::uint64_t{0}, std::uint64_t{3} << 30}) {
        const std::uint64_t fileSize = size + tail;
        std::uint64_t read = 0;
        const instconf::ReadAt reader = [&](std::uint64_t offset, std::size_t count) -> std::optional<std::string> {
            if (offset > fileSize || count > fileSize - offset) std::abort();  // past the end it was told
            read += count;
            std::string piece(offset < size ? bytes.substr(offset, count) : std::string_view());
            piece.resize(count, '\0');
            return piece;
        };
        std::string failure;
        const bool found = instconf::readProgramVersion(fileSize, reader, failure).has_value();
        if (read > instconf::peReadLimit || found == !failure.empty()) std::abort();
        if (bytes.substr(0, 2) != "MZ" && (found || read > 64)) std::abort();
    }
    return 0;
}
