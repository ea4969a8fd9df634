#include "instconf/commands/placeholder_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "commands/five_passes.h"
#include "test_support.h"

namespace instconf {
namespace {

using test::fivePasses;
using test::productPlaceholderNames;
using test::StringSink;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The stream's output for text written in the given pieces, which together are the text.
std::string streamed(const Pairs& pairs, const std::vector<std::string_view>& pieces, std::size_t capacity,
                     std::size_t unitSize = 1) {
    std::vector<Replacement> replacements;
    for (const auto& [placeholder, value] : pairs) replacements.push_back({placeholder, value});
    StringSink output;
    PlaceholderStream stream(replacements, output, capacity, unitSize);
    for (std::string_view piece : pieces) stream.write(piece);
    // finish() has to come before the output is read: a tail such as PRODUCT_VERSION_VALU may
    // still start a placeholder and can be given out unchanged once the text is known to end.
    stream.finish();
    return output.text;
}

// Pairs values[i] with the placeholder at index i. values needs an entry for each of the five
// names, since values[i] is not range-checked; an empty string leaves its placeholder in the text.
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

// Several rows turn on the order of the passes. With VERSION_VALUE as the display name,
// PRODUCT_PRODUCT_DISPLAY_NAME_VALUE becomes PRODUCT_VERSION_VALUE in the first pass and 2.0 in
// the third. In the row with five PRODUCT_ starts each pass uses up one, until done is left. An
// earlier placeholder inside a value stays, as its pass is over: that row gives "see
// PRODUCT_DISPLAY_NAME_VALUE App".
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
        // The cuts at 0 and at text.size() make one of the two pieces empty, so an empty write is
        // covered too.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            // Capacities 1 and 7 are shorter than a placeholder, while 1 << 16 is larger than the
            // texts in the table.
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
    // The seed fixes the output of std::mt19937, but the standard leaves the algorithm of
    // uniform_int_distribution open, so a failing run number may mean other material with another
    // standard library.
    explicit RandomMaterial(unsigned seed) : random_(seed) {}

    std::string text(std::size_t fragments) {
        std::string result;
        for (std::size_t i = 0; i < fragments; ++i) result += fragment();
        return result;
    }

    std::vector<std::string_view> pieces(std::string_view text) {
        std::vector<std::string_view> result;
        // About half the texts are cut into pieces of 1 to 4 bytes, which split a placeholder many
        // times, the others into pieces of 1 to 600, which can hold several.
        const std::size_t largest = below(2) == 0 ? 4 : 600;
        while (!text.empty()) {
            // The 1 + keeps size above zero, so the loop ends. An empty text gives no pieces, and
            // streamed() then goes straight to finish().
            const std::size_t size = std::min(text.size(), 1 + below(largest));
            result.push_back(text.substr(0, size));
            text.remove_prefix(size);
        }
        return result;
    }

    // Gives 0 to bound - 1. bound must be at least 1, as 0 - 1 wraps round to the largest size_t;
    // callers whose length may be 0 add 1 for this reason.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

private:
    // Two draws of eight give a whole placeholder. Case 2 gives a start, from empty to one byte
    // short of the whole; case 3 gives an end of at least one byte, up to the whole. The
    // placeholder is drawn even where it goes unused, so moving that line changes the material of
    // a seed.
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
        // A value is empty in a quarter of the draws and again when text() gets 0 fragments. The
        // others can bring in or complete placeholders for later passes.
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
    // The length runs from 0 to longest, so empty placeholders come up, and with three letters
    // self-overlaps are common: for the placeholder aa and the value b, aaa must give ba.
    const auto word = [&](std::size_t longest) {
        std::string result;
        for (std::size_t length = material.below(longest + 1); length > 0; --length) {
            result += alphabet[material.below(3)];
        }
        return result;
    };
    for (int run = 0; run < 4000; ++run) {
        Pairs pairs;
        // A later pair works on what the earlier ones left: with a to b and then b to a, the text
        // ab becomes bb and then aa. C++ does not specify which word() call is evaluated first, so
        // a run's pairs can differ between compilers.
        for (std::size_t count = 1 + material.below(4); count > 0; --count) pairs.emplace_back(word(4), word(5));
        const std::string text = word(60);
        ASSERT_EQ(streamed(pairs, material.pieces(text), 1 + material.below(8)), fivePasses(text, pairs))
            << "run " << run;
    }
}

using test::utf16;

// The UTF-16 counterpart of productPairs(): placeholders and values are encoded in the byte order
// of the text. Widening a name char by char into units is right because the names are ASCII.
Pairs utf16Pairs(const std::vector<std::u16string>& values, bool bigEndian) {
    Pairs pairs;
    for (std::size_t i = 0; i < productPlaceholderNames.size(); ++i) {
        const std::string& name = productPlaceholderNames[i];
        pairs.emplace_back(utf16(std::u16string(name.begin(), name.end()), bigEndian), utf16(values[i], bigEndian));
    }
    return pairs;
}

struct Utf16Case {
    const char* what;
    std::vector<std::u16string> values;
    // A function rather than a string, so that one row can make its bytes in either order. Lambdas
    // convert to this pointer type as long as they capture nothing.
    std::string (*text)(bool bigEndian);
};

const std::vector<std::u16string> utf16Values = {u"Northwind Notes", u"NorthwindNotes", u"3.2.1.0", u"Northwind GmbH",
                                                 u"\u00A9 2026 \xD83D\xDE00"};

const Utf16Case utf16Cases[] = {
    {"all five, CR LF and non-ASCII kept", utf16Values,
     [](bool bigEndian) {
         return utf16(u"\uFEFFName \"PRODUCT_DISPLAY_NAME_VALUE\"\r\nI=PRODUCT_INTERNAL_NAME_VALUE "
                      u"V=PRODUCT_VERSION_VALUE\r\n; \u00A9 P=PRODUCT_PUBLISHER_VALUE L=PRODUCT_LEGAL_VALUE \u20AC\r\n",
                      bigEndian);
     }},
    {"an occurrence between two units is none", utf16Values,
     [](bool bigEndian) {
         // One byte on, the placeholder's bytes make the units U+5000 U+5200 ... (LE) or
         // U+0050 U+0052 ... (BE) with other neighbours.
         return utf16(u"\u4100", bigEndian) + "\x01" + utf16(u"PRODUCT_VERSION_VALUE", bigEndian) + "\x01" +
                utf16(u" PRODUCT_VERSION_VALUE", bigEndian);
     }},
    {"a value holding a later placeholder", {u"[PRODUCT_VERSION_VALUE]", u"", u"1.0", u"", u""},
     [](bool bigEndian) { return utf16(u"PRODUCT_DISPLAY_NAME_VALUE PRODUCT_VERSION_VALU", bigEndian); }},
    {"an odd last byte stays", utf16Values,
     [](bool bigEndian) { return utf16(u"v=PRODUCT_VERSION_VALUE", bigEndian) + "\x7F"; }},
    {"an odd last byte after a placeholder cut off", utf16Values,
     [](bool bigEndian) { return utf16(u"v=PRODUCT_VERSION_VAL", bigEndian) + "\x45"; }},
};

// A placeholder split between two pieces, a piece that ends inside a unit, and pieces of
// one byte: the stream fills whole units only, as the passes over the units do.
TEST(PlaceholderStream, MatchesWholeUnitsOfUtf16WhereverTheTextIsCut) {
    for (const Utf16Case& c : utf16Cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian"));
            const Pairs pairs = utf16Pairs(c.values, bigEndian);
            const std::string text = c.text(bigEndian);
            // The passes read two bytes as a unit, high byte first, for little-endian text too.
            // Matches come out the same because text, placeholders and values are read alike:
            // little-endian P is the bytes 50 00 and becomes 0x5000 on both sides.
            const std::string expected = test::fivePassesInUnits(text, pairs);
            const std::string_view view(text);
            for (std::size_t cut = 0; cut <= view.size(); ++cut) {
                for (std::size_t capacity : {1, 7, 1 << 16}) {
                    ASSERT_EQ(streamed(pairs, {view.substr(0, cut), view.substr(cut)}, capacity, 2), expected)
                        << "cut at " << cut << ", capacity " << capacity;
                }
            }
            std::vector<std::string_view> bytes;
            for (std::size_t i = 0; i < view.size(); ++i) bytes.push_back(view.substr(i, 1));
            EXPECT_EQ(streamed(pairs, bytes, 3, 2), expected) << "byte by byte";
        }
    }
    // The passes are not the stream restated: they fill the first case, and they leave the
    // placeholder one byte off.
    const std::string filled = test::fivePassesInUnits(utf16Cases[0].text(false), utf16Pairs(utf16Values, false));
    EXPECT_EQ(filled, utf16(u"\uFEFFName \"Northwind Notes\"\r\nI=NorthwindNotes V=3.2.1.0\r\n; \u00A9 "
                            u"P=Northwind GmbH L=\u00A9 2026 \xD83D\xDE00 \u20AC\r\n", false));
    const std::string offByOne = utf16Cases[1].text(false);
    // The last 42 bytes are the 21 units of the second PRODUCT_VERSION_VALUE, which starts at byte
    // 48 of 90. The first starts at byte 3, between two units, and has to stay.
    EXPECT_EQ(test::fivePassesInUnits(offByOne, utf16Pairs(utf16Values, false)),
              offByOne.substr(0, offByOne.size() - 42) + utf16(u"3.2.1.0", false));
}

// Random UTF-16 material, its units drawn from the placeholders, their starts and ends, and
// units that hold a placeholder's bytes one byte off, in random pieces of odd and even size.
TEST(PlaceholderStream, MatchesWholeUnitsOfUtf16OnRandomMaterial) {
    RandomMaterial material(20261221);
    for (int run = 0; run < 3000; ++run) {
        const bool bigEndian = material.below(2) == 0;
        std::vector<std::u16string> values;
        for (int i = 0; i < 5; ++i) {
            // Despite the name, fragment() also gives bytes from 0x80 up. Where char is signed, E9
            // widens to the unit FFE9, elsewhere to 00E9; stream and model get the same text
            // either way.
            const std::string ascii = material.below(4) == 0 ? "" : material.text(material.below(3));
            values.emplace_back(ascii.begin(), ascii.end());
        }
        const Pairs pairs = utf16Pairs(values, bigEndian);
        const std::string ascii = material.text(material.below(30));
        // The length is even here. One inserted byte shifts what follows it and makes the length
        // odd, so those runs also end in half a unit.
        std::string text = utf16(std::u16string(ascii.begin(), ascii.end()), bigEndian);
        // Shifting a stretch by one byte puts its placeholders between units.
        if (material.below(2) == 0) text.insert(material.below(text.size() + 1), 1, '\0');
        const std::size_t capacity = material.below(2) == 0 ? 1 + material.below(64) : 1 << 16;
        ASSERT_EQ(streamed(pairs, material.pieces(text), capacity, 2), test::fivePassesInUnits(text, pairs))
            << "run " << run;
    }
}

// After finish, a stream fills the next text as a new one would: nothing that the last one
// left unfinished (the start of a placeholder, half a unit) reaches into it.
TEST(PlaceholderStream, StartsAnewAfterFinish) {
    RandomMaterial material(20270104);
    for (std::size_t unitSize : {1, 2}) {
        const auto inUnits = [&](const std::string& bytes) {
            return unitSize == 1 ? bytes : utf16(std::u16string(bytes.begin(), bytes.end()), false);
        };
        for (int run = 0; run < 200; ++run) {
            Pairs pairs = productPairs({"", "", "", "", ""});
            for (auto& [placeholder, value] : pairs) {
                placeholder = inUnits(placeholder);
                value = material.below(4) == 0 ? "" : inUnits(material.text(material.below(4)));
            }
            std::vector<Replacement> replacements;
            for (const auto& [placeholder, value] : pairs) replacements.push_back({placeholder, value});
            StringSink output;
            PlaceholderStream stream(replacements, output, 1 + material.below(64), unitSize);
            for (int text = 0; text < 8; ++text) {
                std::string bytes = inUnits(material.text(material.below(6)));
                if (unitSize == 2 && material.below(2) == 0) bytes += 'P';
                output.text.clear();
                for (std::string_view piece : material.pieces(bytes)) stream.write(piece);
                stream.finish();
                ASSERT_EQ(output.text, streamed(pairs, {bytes}, 1 << 16, unitSize))
                    << "unit " << unitSize << ", run " << run << ", text " << text;
            }
        }
    }
}

}  // namespace
}  // namespace instconf
