#pragma once

// The substitution of "-nsconfig" in its plainest form, kept apart from the code that it
// checks: each placeholder replaced over the whole text in turn; and a sink that keeps what
// the streaming stages write, to compare with it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instconf/commands/byte_sink.h"

namespace instconf::test {

struct StringSink final : ByteSink {
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

inline const std::vector<std::string> productPlaceholderNames = {
    "PRODUCT_DISPLAY_NAME_VALUE", "PRODUCT_INTERNAL_NAME_VALUE", "PRODUCT_VERSION_VALUE", "PRODUCT_PUBLISHER_VALUE",
    "PRODUCT_LEGAL_VALUE"};

// text with every occurrence of placeholder, left to right and not overlapping, replaced.
inline std::string replaceEvery(const std::string& text, const std::string& placeholder, const std::string& value) {
    std::string result;
    std::size_t resume = 0;
    for (std::size_t at; (at = text.find(placeholder, resume)) != std::string::npos;) {
        result += text.substr(resume, at - resume) + value;
        resume = at + placeholder.size();
    }
    return result + text.substr(resume);
}

// Each (placeholder, value) pair in turn over the whole text; an empty value or placeholder
// changes nothing.
inline std::string fivePasses(std::string text, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [placeholder, value] : pairs) {
        if (!placeholder.empty() && !value.empty()) text = replaceEvery(text, placeholder, value);
    }
    return text;
}

}  // namespace instconf::test
