/*
 * Pins down decodeText and encodeText as a lossless pair: valid UTF-8 becomes UTF-16, and a byte
 * outside any valid sequence becomes the unit 0xDC00 plus that byte, which encoding turns back
 * into it. The roundTrips table is checked in both directions and, joined into one string, also
 * feeds the piecewise test of Utf8Decoder. Generated inputs, random bytes and a character moved
 * through ASCII, go beyond the tables.
 */
#include "instconf/support/utf8.h"
#include "instconf/support/utf8_decoder.h"

#include <gtest/gtest.h>

#include <random>

namespace instconf {
namespace {

struct CodecCase {
    const char* what;
    std::string bytes;
    WideString text;
};

// Byte strings whose decoding is fixed, and which encode back to the same bytes.
const CodecCase roundTrips[] = {
    {"empty", "", u""},
    {"ASCII", "abc\r\n", u"abc\r\n"},
    {"two-byte character", "\xC3\xA9", u"\u00E9"},
    {"three-byte character", "\xE2\x82\xAC", u"\u20AC"},
    {"four-byte character as a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"byte-order mark kept", "\xEF\xBB\xBF<a/>", u"\uFEFF<a/>"},
    {"smallest two-byte", "\xC2\x80", u"\u0080"},
    {"largest two-byte", "\xDF\xBF", u"\u07FF"},
    {"smallest three-byte", "\xE0\xA0\x80", u"\u0800"},
    {"largest BMP", "\xEF\xBF\xBF", u"\uFFFF"},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"stray continuation bytes", "a\x80\xBF", u"a\xDC80\xDCBF"},
    {"lead byte at the end", "a\xC3", u"a\xDCC3"},
    {"lead byte before ASCII", "\xC3" "A", u"\xDCC3" u"A"},
    {"truncated three-byte", "\xE2\x82", u"\xDCE2\xDC82"},
    {"truncated four-byte", "\xF0\x9F\x98" "x", u"\xDCF0\xDC9F\xDC98" u"x"},
    {"overlong two-byte", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"overlong three-byte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
    {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    {"bytes that never start a sequence", "\xF5\xFE\xFF", u"\xDCF5\xDCFE\xDCFF"},
    {"Latin-1 text", "caf\xE9 na\xEFve", u"caf\xDCE9 na\xDCEFve"},
    {"long ASCII run, then a character", "0123456789abcdef\xC3\xA9", u"0123456789abcdef\u00E9"},
};

TEST(Utf8, DecodesAndEncodesBackByteForByte) {
    for (const CodecCase& c : roundTrips) {
        EXPECT_EQ(decodeText(c.bytes), c.text) << c.what;
        // Encoding starts from the table's text, not from the decoder's result, so that two faults
        // cannot cancel each other out.
        EXPECT_EQ(encodeText(c.text), c.bytes) << c.what;
    }
}

// Checked in one direction only, since EF BF BD decodes to U+FFFD and not to the surrogate it
// replaced. In the last case the pair wins over the escape: 0x10000 + (0x3D << 10) + 0x80 is
// U+1F480, bytes F0 9F 92 80.
struct EncodeCase {
    const char* what;
    WideString text;
    std::string bytes;
};

// Texts that no decoding yields: the encoder must still give a byte for every unit.
const EncodeCase encodeOnly[] = {
    {"lone high surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
    {"lone high surrogate at the end", u"a\xDBFF", "a\xEF\xBF\xBD"},
    {"lone low surrogate below the escapes", u"\xDC7F", "\xEF\xBF\xBD"},
    {"lone low surrogate above the escapes", u"\xDE00", "\xEF\xBF\xBD"},
    {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"escape after a high surrogate", u"\xD83D\xDC80", "\xF0\x9F\x92\x80"},
};

TEST(Utf8, EncodesEveryTextToSomething) {
    for (const EncodeCase& c : encodeOnly) EXPECT_EQ(encodeText(c.text), c.bytes) << c.what;
}

TEST(Utf8, AnyBytesSurviveDecodeAndEncode) {
    // Bytes drawn mostly from the places where UTF-8 is easy to get wrong.
    const unsigned char interesting[] = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                         0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    // The fixed seed makes a failing round number stand for the same bytes in every run.
    std::mt19937 random(20261220);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 40, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() % 4 == 0 ? random() % 256 : interesting[random() % sizeof interesting]);
        }
        ASSERT_EQ(encodeText(decodeText(bytes)), bytes) << "round " << round;
    }
}

TEST(Utf8, FastPathKeepsEveryPosition) {
    // A character at every offset of a long ASCII text, so that it falls in every lane.
    for (std::size_t at = 0; at < 40; ++at) {
        // The character takes two bytes but one unit, so behind it the positions in bytes and text
        // differ by one.
        const std::string bytes = std::string(at, 'x') + "\xC3\xA9" + std::string(40 - at, 'x');
        const WideString text = WideString(at, u'x') + u"\u00E9" + WideString(40 - at, u'x');
        EXPECT_EQ(decodeText(bytes), text) << at;
        EXPECT_EQ(encodeText(text), bytes) << at;
    }
}

// A file is decoded piece by piece: a cut inside a character must not change the text.
TEST(Utf8, DecodingInPiecesEqualsDecodingWhole) {
    std::string all;
    for (const CodecCase& c : roundTrips) all += c.bytes;
    // Taken from the joined bytes, not from the joined texts of the table, so it does not matter
    // whether neighbouring cases combine.
    const WideString whole = decodeText(all);
    for (std::size_t pieceSize : {1u, 2u, 3u, 5u, 7u}) {
        // A shorter first piece shifts all later cuts: pieces of 3 are cut at 3, 6, 9, then at 1,
        // 4, 7, then at 2, 5, 8. With first at 0 the decoder also gets an empty piece.
        for (std::size_t first = 0; first < pieceSize; ++first) {
            WideString text;
            Utf8Decoder decoder(text);
            decoder.append(std::string_view(all).substr(0, first));
            for (std::size_t at = first; at < all.size(); at += pieceSize) {
                // substr clamps the count, so the last piece may be shorter.
                decoder.append(std::string_view(all).substr(at, pieceSize));
            }
            decoder.finish();
            ASSERT_EQ(text, whole) << "pieces of " << pieceSize << " after " << first;
        }
    }
}

}  // namespace
}  // namespace instconf
