#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace instconf {

// Finds the placeholders' common suffix in a script at memory speed: two of its bytes are
// compared with 64 positions at once in the vector registers of a processor with AVX2, and
// only where both match is the whole suffix compared. In a stream of code units of unitSize
// bytes (1, or 2 for UTF-16) an occurrence counts only where it ends at a unit, as every
// placeholder's does. The suffix is not empty.
class SuffixSearch {
public:
    SuffixSearch(std::string suffix, std::size_t unitSize);

    // Where the first such occurrence in bytes, which start at a unit, starts; npos for none.
    std::size_t find(std::string_view bytes) const;
    std::size_t size() const { return suffix_.size(); }

private:
    bool occursAt(const char* bytes, std::size_t at) const;
    std::size_t findWithAvx2(std::string_view bytes) const;  // x86-64, where the processor has it
    std::size_t findFrom(std::string_view bytes, std::size_t at) const;

    std::string suffix_;
    std::size_t unitMask_;  // unitSize - 1, for a size of 1 or 2
    // The two bytes compared first: in UTF-16 the suffix's outer ASCII letters rather than
    // its zero bytes, which half of the script's bytes are.
    std::size_t firstAt_ = 0;
    std::size_t lastAt_ = 0;
};

}  // namespace instconf
