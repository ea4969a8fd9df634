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
    bool guess;            // not of the form PRODUCT_..._VALUE, only a few slips from a placeholder
};

// The near misses of the script's bytes, in the order they first occur: the words (runs of
// ASCII letters, digits and '_') that contain "PRODUCT" or "_VALUE" in any letter case,
// hold none of the five placeholders, and either have the form PRODUCT_..._VALUE or lie a
// few slips from one of the five. The script's own names are none: a word that it defines
// or declares (!define, !undef, !ifdef, !ifndef, !macro, Var, Function) or uses as ${NAME},
// and a word that differs from a placeholder by a whole part (PRODUCT_VERSION_MAJOR,
// PRODUCT_PUBLISHER_URL). included: the text of the files the script includes, whose names
// are the script's own too.
std::vector<NearMiss> nearMisses(std::string_view script, std::string_view included = {});

}  // namespace instconf
