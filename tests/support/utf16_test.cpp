#include "instconf/support/utf16.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

// All of a literal's bytes, NUL bytes included.
template <std::size_t size>
std::string bytes(const char (&literal)[size]) {
    return std::string(literal, size - 1);
}

struct Utf16Case {
    const char* what;
    std::string littleEndian;  // the big-endian bytes are these with each pair swapped
    WideString text;
};

std::string swapped(std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// Bytes whose decoding is fixed and which encode back to the same bytes.
const Utf16Case roundTrips[] = {
    {"empty", "", u""},
    {"ASCII", bytes("a\0\r\0\n\0"), u"a\r\n"},
    {"byte-order mark kept", "\xFF\xFE", u"\uFEFF"},
    {"a unit with both bytes set", bytes("\xA9\x00\xAC\x20"), u"\u00A9\u20AC"},
    {"surrogate pair", bytes("\x3D\xD8\x00\xDE"), u"\xD83D\xDE00"},
    {"units that look like the tool's escapes of bytes, in a pair", "\xFF\xDB\x80\xDC", u"\xDBFF\xDC80"},
};

TEST(Utf16, DecodesAndEncodesInBothByteOrders) {
    for (const Utf16Case& c : roundTrips) {
        EXPECT_EQ(decodeUtf16(c.littleEndian, ByteOrder::littleEndian), c.text) << c.what;
        EXPECT_EQ(decodeUtf16(swapped(c.littleEndian), ByteOrder::bigEndian), c.text) << c.what;
        EXPECT_EQ(encodeUtf16(c.text, ByteOrder::littleEndian), c.littleEndian) << c.what;
        EXPECT_EQ(encodeUtf16(c.text, ByteOrder::bigEndian), swapped(c.littleEndian)) << c.what;
    }
}

// What is not UTF-16 becomes U+FFFD, so that no lone surrogate passes for a byte that was
// not UTF-8 (U+DC80..U+DCFF) and what is written is UTF-16.
TEST(Utf16, LoneSurrogatesAndAnOddByteBecomeTheReplacementCharacter) {
    const struct {
        const char* what;
        std::string littleEndian;
        WideString text;
    } decodeCases[] = {
        {"lone high surrogate", bytes("\x3D\xD8" "a\0"), u"\uFFFDa"},
        {"lone high surrogate at the end", bytes("a\0\x3D\xD8"), u"a\uFFFD"},
        {"lone low surrogate, as an escaped byte would be", "\x80\xDC", u"\uFFFD"},
        {"pair in the wrong order", bytes("\x00\xDE\x3D\xD8"), u"\uFFFD\uFFFD"},
        {"odd last byte", bytes("a\0b"), u"a\uFFFD"},
    };
    for (const auto& c : decodeCases) {
        EXPECT_EQ(decodeUtf16(c.littleEndian, ByteOrder::littleEndian), c.text) << c.what;
    }
    EXPECT_EQ(encodeUtf16(u"\xDCA9x\xD800", ByteOrder::littleEndian), bytes("\xFD\xFFx\0\xFD\xFF"));
}

}  // namespace
}  // namespace instconf
