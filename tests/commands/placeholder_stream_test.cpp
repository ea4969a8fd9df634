#include "instconf/commands/placeholder_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "commands/five_passes.h"

namespace instconf {
namespace {

using test::fivePasses;
using test::productPlaceholderNames;
using test::StringSink;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The stream's output for text written in the given pieces, which together are the text.
std::string streamed(const Pairs& pairs, const std::vector<std::string_view>& pieces, std::size_t capacity) {
    std::vector<Replacement> replacements;
    for (const auto& [placeholder, value] : pairs) replacements.push_back({placeholder, value});
    StringSink output;
    PlaceholderStream stream(replacements, output, capacity);
    for (std::string_view piece : pieces) stream.write(piece);
    stream.finish();
    return output.text;
}

Pairs productPairs(const std::vector<std::string>& values) {
    Pairs pairs;
    for (std::size_t i = 0; i < productPlaceholderNames.size(); ++i) {
        pairs.emplace_back(productPlaceholderNames[i], values[i]);
    }
    return pairs;
}

const std::string filler(300, '.');  // far enough ahead that the stretch before it goes straight through

struct StreamCase {
    const char* what;
    std::vector<std::string> values;  // in the order of the five placeholders
    std::string text;
};

const std::vector<std::string> plainValues = {"Northwind Notes", "NorthwindNotes", "3.2.1.0", "Northwind GmbH",
                                              "\xC2\xA9 2026"};

const StreamCase cases[] = {
    {"all five", plainValues,
     filler + "N=PRODUCT_DISPLAY_NAME_VALUE I=PRODUCT_INTERNAL_NAME_VALUE V=PRODUCT_VERSION_VALUE "
              "P=PRODUCT_PUBLISHER_VALUE L=PRODUCT_LEGAL_VALUE" + filler},
    {"a placeholder that starts twice", plainValues, "PRODUCT_PRODUCT_VERSION_VALUE PRODUCT_PRODUCT_"},
    {"adjacent occurrences", plainValues, "PRODUCT_VERSION_VALUEPRODUCT_VERSION_VALUEPRODUCT_LEGAL_VALUE"},
    {"a value holding a later placeholder", {"[PRODUCT_VERSION_VALUE]", "", "1.0", "", ""},
     filler + "PRODUCT_DISPLAY_NAME_VALUE"},
    {"a value holding an earlier placeholder", {"App", "", "", "", "see PRODUCT_DISPLAY_NAME_VALUE"},
     "PRODUCT_LEGAL_VALUE PRODUCT_DISPLAY_NAME_VALUE"},
    {"a value holding its own placeholder", {"", "", "PRODUCT_VERSION_VALUE-1", "", ""},
     "v=PRODUCT_VERSION_VALUE PRODUCT_VERSION_VALUE"},
    {"a value completing a later placeholder with the script's bytes before it", {"VERSION_VALUE", "", "2.0", "", ""},
     filler + "PRODUCT_PRODUCT_DISPLAY_NAME_VALUE" + filler},
    {"a value completing a later placeholder with the script's bytes after it",
     {"PRODUCT_VERSION_VALU", "", "2.0", "", ""}, filler + "PRODUCT_DISPLAY_NAME_VALUEE" + filler},
    {"a value ending where a later placeholder begins", {"x PRODUCT_", "", "", "", "law"},
     "PRODUCT_DISPLAY_NAME_VALUELEGAL_VALUE"},
    {"each stage reaching back into the script before the one before it",
     {"INTERNAL_NAME_VALUE", "VERSION_VALUE", "PUBLISHER_VALUE", "LEGAL_VALUE", "done"},
     filler + "PRODUCT_PRODUCT_PRODUCT_PRODUCT_PRODUCT_DISPLAY_NAME_VALUE" + filler},
    {"values that remove placeholders before later stages see them", {"_", "x", "y", "z", "w"},
     "PRODUCT_PRODUCT_DISPLAY_NAME_VALUEVERSION_VALUE"},
    {"the suffix alone and in values", {"_VALUE", "_VALUE_VALUE", "", "", ""},
     "_VALUE PRODUCT_DISPLAY_NAME_VALUE_VALUE PRODUCT_INTERNAL_NAME_VALUE_VALU"},
    {"letter case matters", plainValues, "product_version_value PRODUCT_VERSION_VALUe Product_Version_Value"},
    {"invalid bytes and NUL bytes pass", plainValues,
     std::string("\xFF\xC3PRODUCT_VERSION_VALUE\x80\0\xED\xA0\xBD", 29) + "PRODUCT_LEGAL_VALUE\xE9"},
    {"a value of invalid bytes", {"", "", "\xFF\xC3", "", ""}, "PRODUCT_VERSION_VALUE\x80"},
    {"an empty file", plainValues, ""},
    {"a file of one placeholder", plainValues, "PRODUCT_INTERNAL_NAME_VALUE"},
    {"a placeholder cut off by the end", plainValues, filler + "PRODUCT_VERSION_VALU"},
    {"no values", {"", "", "", "", ""}, "PRODUCT_VERSION_VALUE" + filler},
    {"a value longer than the pieces", {std::string(1000, 'v'), "", "", "", ""},
     "PRODUCT_DISPLAY_NAME_VALUE PRODUCT_DISPLAY_NAME_VALUE"},
};

TEST(PlaceholderStream, EqualsFivePassesWhereverTheTextIsCut) {
    for (const StreamCase& c : cases) {
        const Pairs pairs = productPairs(c.values);
        const std::string expected = fivePasses(c.text, pairs);
        const std::string_view text(c.text);
        EXPECT_EQ(streamed(pairs, {text}, 1 << 16), expected) << c.what;
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (std::size_t capacity : {1, 7, 1 << 16}) {
                ASSERT_EQ(streamed(pairs, {text.substr(0, cut), text.substr(cut)}, capacity), expected)
                    << c.what << ", cut at " << cut << ", capacity " << capacity;
            }
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
        EXPECT_EQ(streamed(pairs, bytes, 3), expected) << c.what << ", byte by byte";
    }
}

// Random texts and values made of placeholders, their starts and ends, the common suffix
// and other bytes, written in random pieces down to one byte.
class RandomMaterial {
public:
    explicit RandomMaterial(unsigned seed) : random_(seed) {}

    std::string text(std::size_t fragments) {
        std::string result;
        for (std::size_t i = 0; i < fragments; ++i) result += fragment();
        return result;
    }

    std::vector<std::string_view> pieces(std::string_view text) {
        std::vector<std::string_view> result;
        const std::size_t largest = below(2) == 0 ? 4 : 600;
        while (!text.empty()) {
            const std::size_t size = std::min(text.size(), 1 + below(largest));
            result.push_back(text.substr(0, size));
            text.remove_prefix(size);
        }
        return result;
    }

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

private:
    std::string fragment() {
        const std::string& placeholder = productPlaceholderNames[below(productPlaceholderNames.size())];
        switch (below(8)) {
            case 0:
            case 1: return placeholder;
            case 2: return placeholder.substr(0, below(placeholder.size()));
            case 3: return placeholder.substr(below(placeholder.size()));
            case 4: return "_VALUE";
            case 5: return "PRODUCT_";
            case 6: return std::string(below(400), '.');
            default: return std::string(1, static_cast<char>(below(256)));
        }
    }

    std::mt19937 random_;
};

TEST(PlaceholderStream, EqualsFivePassesOnRandomMaterial) {
    RandomMaterial material(20261220);
    for (int run = 0; run < 4000; ++run) {
        std::vector<std::string> values;
        for (int i = 0; i < 5; ++i) values.push_back(material.below(4) == 0 ? "" : material.text(material.below(4)));
        const Pairs pairs = productPairs(values);
        const std::string text = material.text(material.below(40));
        const std::size_t capacity = material.below(2) == 0 ? 1 + material.below(64) : 1 << 16;
        ASSERT_EQ(streamed(pairs, material.pieces(text), capacity), fivePasses(text, pairs)) << "run " << run;
    }
}

// Other placeholders than the product's: ones that overlap themselves, share no suffix, or
// are empty.
TEST(PlaceholderStream, EqualsThePassesForAnyPlaceholders) {
    RandomMaterial material(7);
    const std::string alphabet = "ab_";
    const auto word = [&](std::size_t longest) {
        std::string result;
        for (std::size_t length = material.below(longest + 1); length > 0; --length) {
            result += alphabet[material.below(3)];
        }
        return result;
    };
    for (int run = 0; run < 4000; ++run) {
        Pairs pairs;
        for (std::size_t count = 1 + material.below(4); count > 0; --count) pairs.emplace_back(word(4), word(5));
        const std::string text = word(60);
        ASSERT_EQ(streamed(pairs, material.pieces(text), 1 + material.below(8)), fivePasses(text, pairs))
            << "run " << run;
    }
}

}  // namespace
}  // namespace instconf
