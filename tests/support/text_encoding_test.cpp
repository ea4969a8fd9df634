/*
 * Checks that byteOrderMarkEncoding answers from the opening bytes: FF FE gives utf16le, FE FF
 * gives utf16be, and the other cases, empty input included, give utf8.
 */
#include "instconf/support/text_encoding.h"

#include <gtest/gtest.h>

#include <string_view>

namespace instconf {
namespace {

using namespace std::string_view_literals;

TEST(TextEncoding, OnlyAUtf16ByteOrderMarkMakesUtf16) {
    const struct {
        // The sv suffix keeps a literal's full length; built from a plain pointer, "N\0a\0" would
        // shrink to "N".
        std::string_view bytes;
        TextEncoding encoding;
    } cases[] = {
        {"\xFF\xFEN\0"sv, TextEncoding::utf16le},
        {"\xFE\xFF\0N"sv, TextEncoding::utf16be},
        {"\xFF\xFE"sv, TextEncoding::utf16le},           // the mark alone
        {"\xEF\xBB\xBFName"sv, TextEncoding::utf8},      // UTF-8's mark
        {"N\0a\0"sv, TextEncoding::utf8},                // UTF-16 without its mark is bytes
        {"\xFF"sv, TextEncoding::utf8},                  // half a mark
        {"\xFE\xFE"sv, TextEncoding::utf8},
        {""sv, TextEncoding::utf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(byteOrderMarkEncoding(c.bytes), c.encoding) << encodingName(c.encoding);
    }
}

}  // namespace
}  // namespace instconf
