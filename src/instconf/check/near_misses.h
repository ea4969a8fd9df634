#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace instconf {

// A word of the script that looks like a product placeholder but is none of the five, so
// that instconf leaves it as it is.
struct NearMiss {
    std::string word;
    std::size_t line;      // of its first occurrence, from 1
    std::size_t count;     // how often it occurs
    std::string meant;     // the placeholder it probably stands for, or ""
    bool otherCase;        // the same letters as a placeholder in another case: maybe on purpose
};

// The near misses of the script's bytes, in the order they first occur: the words (runs of
// ASCII letters, digits and '_') that contain "PRODUCT" or "_VALUE" in any letter case,
// hold none of the five placeholders, and either have the form PRODUCT_..._VALUE or lie a
// few slips from one of the five.
std::vector<NearMiss> nearMisses(std::string_view script);

}  // namespace instconf
