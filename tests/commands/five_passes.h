#pragma once

// The substitution of "-nsconfig" in its plainest form, kept apart from the code that it
// checks: each placeholder replaced over the whole text in turn; and a sink that keeps what
// the streaming stages write, to compare with it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instconf/commands/product_placeholders.h"
#include "instconf/commands/replace_all.h"
#include "instconf/support/utf8.h"

namespace instconf::test {

struct StringSink final : ByteSink {
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// The placeholders and their settings (in UTF-8), in the table's order; the documents test
// holds the table itself to what the README and the man pages promise.
inline const std::vector<std::string> productPlaceholderNames = [] {
    std::vector<std::string> names;
    for (const ProductPlaceholder& pair : productPlaceholders) names.emplace_back(pair.placeholder);
    return names;
}();
inline const std::vector<std::string> productSettingNames = [] {
    std::vector<std::string> names;
    for (const ProductPlaceholder& pair : productPlaceholders) names.push_back(encodeText(pair.settingName));
    return names;
}();

// text with every occurrence of placeholder, left to right and not overlapping, replaced.
template <typename Text>
struct TextOf {
    using type = Text;  // so that only the text decides what Text is
};
template <typename Text>
Text replaceEvery(const Text& text, const typename TextOf<Text>::type& placeholder,
                  const typename TextOf<Text>::type& value) {
    Text result;
    std::size_t resume = 0;
    for (std::size_t at; (at = text.find(placeholder, resume)) != Text::npos;) {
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

// The same over a text of two-byte code units (UTF-16 in either byte order), whose
// placeholders and values are made of them: a placeholder counts only where it starts at a
// unit. An odd last byte stays at the end.
inline std::string fivePassesInUnits(const std::string& text,
                                     const std::vector<std::pair<std::string, std::string>>& pairs) {
    const auto units = [](const std::string& bytes) {
        std::u16string result;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            result += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                            static_cast<unsigned char>(bytes[i + 1]));
        }
        return result;
    };
    std::u16string replaced = units(text);
    for (const auto& [placeholder, value] : pairs) {
        if (!placeholder.empty() && !value.empty()) replaced = replaceEvery(replaced, units(placeholder), units(value));
    }
    std::string result;
    for (const char16_t unit : replaced) {
        result += static_cast<char>(unit >> 8);
        result += static_cast<char>(unit & 0xFF);
    }
    if (text.size() % 2 != 0) result += text.back();
    return result;
}

}  // namespace instconf::test
