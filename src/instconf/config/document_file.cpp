#include "instconf/config/document_file.h"

#include <algorithm>

#include "instconf/support/input_file.h"

namespace instconf {
namespace {

// The first buffer for a file whose size is unknown (a pipe); it doubles as it fills.
constexpr std::size_t unknownSizeStart = std::size_t{1} << 16;

constexpr const char* tooLarge = "the document is larger than 1 GiB";

}  // namespace

bool readDocument(const WideString& path, DocumentBytes& bytes, std::string& reason) {
    InputFile file(path);
    if (!file.isOpen()) {
        reason = file.errorText();
        return false;
    }
    if (file.size() > maxDocumentSize) {
        reason = tooLarge;
        return false;
    }
    // A regular file's buffer fits it, with room for the read that finds its end; one that
    // grows, or a stream, fills at most one byte more than a document may hold.
    constexpr std::size_t limit = maxDocumentSize + 1;
    bytes = DocumentBytes();
    bytes.reserve(file.size() == 0 ? unknownSizeStart : file.size() + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.capacity()) {
            if (length == limit) {
                reason = tooLarge;
                return false;
            }
            bytes.reserve(std::min(2 * length, limit));
        }
        const std::ptrdiff_t count = file.read(bytes.data() + length, bytes.capacity() - length);
        if (count < 0) {
            reason = file.errorText();
            return false;
        }
        if (count == 0) break;
        length += static_cast<std::size_t>(count);
    }
    bytes.resize(length);
    return true;
}

}  // namespace instconf
