// The documents list what the code's own tables hold, in the code's order: the placeholders
// and their settings, and instconf-check's exit statuses. A row added to a table, or lost
// from a document, fails here until both say the same.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instconf/check/checker.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

using Words = std::vector<std::string>;

Words placeholders() {
    Words words;
    for (const ProductPlaceholder& pair : productPlaceholders) words.emplace_back(pair.placeholder);
    return words;
}

Words settings() {
    Words words;
    for (const ProductPlaceholder& pair : productPlaceholders) words.push_back(encodeText(pair.settingName));
    return words;
}

Words placeholderRows() {
    Words words;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        words.push_back(std::string(pair.placeholder) + " " + encodeText(pair.settingName));
    }
    return words;
}

Words statuses() {
    Words words;
    for (const CheckStatus status : checkStatuses) words.push_back(std::to_string(status));
    return words;
}

// Where a document lists a table: from the first line that starts with from to the next
// line that starts with to (the paragraph's end, an empty line, when to is empty). Each
// match of pattern there is one entry, its groups joined by a blank.
struct Listing {
    const char* document;  // relative to the source tree
    const char* from;
    const char* to;
    const char* pattern;
    Words (*code)();  // what the code's table holds
};

const Listing listings[] = {
    {"README.md", "| placeholder | setting |", "", "`(PRODUCT_\\w+_VALUE)` \\| `(ns_app_\\w+)`", placeholderRows},
    {"doc/instconf.1.in", ".B \\-nsconfig \\fIconfig", ".TP", "PRODUCT_\\w+_VALUE", placeholders},
    {"doc/instconf.1.in", ".B \\-nsconfig \\fIconfig", ".TP", "ns_app_\\w+", settings},
    {"doc/README-windows.md", "`-nsconfig` replaces", "", "PRODUCT_\\w+_VALUE", placeholders},
    {"doc/README-windows.md", "`-nsconfig` replaces", "", "ns_app_\\w+", settings},
    {"README.md", "Exit status 0", "", "\\b([0-9]) (?:when|for)\\b", statuses},
    {"doc/README-windows.md", "Its exit code is", "", "\\b([0-9]) (?:when|for)\\b", statuses},
    {"doc/instconf.1.in", "Its exit status is", ".PP", "\\b([0-9]) (?:when|on)\\b", statuses},
    {"doc/instconf-check.1.in", ".SH EXIT STATUS", ".SH", "\\.TP\\n\\.B ([0-9]+)\\n", statuses},
    {"doc/checking.md", "## The exit status", "## ", "\\n- ([0-9]) when\\b", statuses},
};

std::string read(const std::string& document) {
    std::ifstream file(std::string(INSTCONF_SOURCE_DIR) + "/" + document, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of text from the first that starts with from to the next that starts with to,
// or "" where no line starts with from.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    std::istringstream lines(text);
    std::string result;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (inside && (to.empty() ? line.empty() : line.rfind(to, 0) == 0)) break;
        if (!inside && line.rfind(from, 0) == 0) inside = true;
        if (inside) result += line + "\n";
    }
    return result;
}

Words listed(const std::string& text, const std::regex& pattern) {
    Words words;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator();
         ++match) {
        std::string word = match->size() == 1 ? match->str() : (*match)[1].str();
        for (std::size_t group = 2; group < match->size(); ++group) word += " " + (*match)[group].str();
        words.push_back(word);
    }
    return words;
}

TEST(Documents, ListWhatTheCodesTablesHold) {
    for (const Listing& listing : listings) {
        const std::string text = section(read(listing.document), listing.from, listing.to);
        ASSERT_FALSE(text.empty()) << listing.document << " has no line starting " << listing.from;
        EXPECT_EQ(listed(text, std::regex(listing.pattern)), listing.code())
            << listing.document << ", from " << listing.from << ": " << listing.pattern;
    }
}

TEST(Documents, ASectionEndsWhereItsNextOneStarts) {
    const std::string text = "# a\nx PRODUCT_A_VALUE\n\ny PRODUCT_B_VALUE\n## b\nPRODUCT_C_VALUE\n";
    EXPECT_EQ(listed(section(text, "x", ""), std::regex("PRODUCT_\\w+_VALUE")), Words{"PRODUCT_A_VALUE"});
    EXPECT_EQ(listed(section(text, "y", "## "), std::regex("PRODUCT_(\\w+)_VALUE")), Words{"B"});
    EXPECT_EQ(section(text, "z", ""), "");
}

}  // namespace
}  // namespace instconf
