#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "instconf/commands/product_placeholders.h"

namespace instconf::fuzz {

// A value for each placeholder and a script, from an input that holds them in this order,
// each value ended by a 0xFF byte; the script is the rest.
struct ValuesAndScript {
    std::array<std::string_view, std::size(productPlaceholders)> values;
    std::string_view script;
};

inline ValuesAndScript valuesAndScript(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ValuesAndScript result;
    for (std::string_view& value : result.values) {
        const std::size_t end = std::min(input.find('\xFF'), input.size());
        value = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
    }
    result.script = input;
    return result;
}

}  // namespace instconf::fuzz
