#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/commands/replace_all.h"
#include "instconf/commands/suffix_search.h"

namespace instconf {

struct Replacement {
    std::string placeholder;
    std::string value;  // the bytes that take the placeholder's place
};

// The replacements applied one after another to a stream of bytes that arrives in pieces,
// each to the output of the ones before it, as if each ran over the whole stream in turn
// (a value may bring in a later placeholder, which is then replaced too). The output goes
// to output as it is made and is the same however the stream is cut. A replacement whose
// placeholder or value is empty changes nothing. In a stream of code units of unitSize
// bytes (1, or 2 for UTF-16), whose placeholders and values are made of them, a placeholder counts
// only where it starts at a unit, however the pieces cut the units.
// Stretches of a piece that pass unchanged, and the values, go to output.writeStable(): a
// piece must stay as it is until the output has written it.
class PlaceholderStream {
public:
    // Pieces of output are gathered up to capacity bytes.
    PlaceholderStream(const std::vector<Replacement>& replacements, ByteSink& output, std::size_t capacity,
                      std::size_t unitSize = 1);

    void write(std::string_view bytes);
    // Passes on what the replacements held back: the stream has ended, and the next write
    // starts another one.
    void finish();

private:
    void writeUnits(std::string_view bytes, bool stable);
    bool isIdle() const;
    std::size_t unchangeablePrefix(std::string_view bytes, std::size_t suffixAt) const;
    const ReplaceAll* placeholderEnding(std::string_view bytes) const;

    ByteSink& output_;
    const std::size_t unitSize_;
    const std::size_t unitMask_;  // unitSize_ - 1, for a size of 1 or 2
    std::string partialUnit_;  // the start of a unit that the end of a piece cut off
    std::vector<std::unique_ptr<ReplaceAll>> stages_;  // in the order they apply
    std::optional<SuffixSearch> suffix_;               // that every placeholder ends with, if any
    bool direct_ = false;                              // an occurrence is filled without the stages
    std::size_t reach_ = 0;                            // the placeholders' lengths together
};

}  // namespace instconf
