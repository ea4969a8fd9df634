/*
 * Runs a table of UTF-16 strings through shownText(), strayBytes() and controlCharacters() and
 * compares the three results with the text written in the same row.
 */
#include "instconf/check/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace instconf {
namespace {

struct ShownCase {
    const char* what;
    std::u16string text;
    std::string shown;
    std::string strayBytes;
    std::string controls;
};

// The literal u"a\xDCA9" u"b" is in two parts because a hex escape takes in the hex digits that
// follow it, and b is one. Tab, CR and LF are escaped in the shown text but left out of the
// controls.
const ShownCase shownCases[] = {
    {"plain text", u"Caf\u00E9 \u20AC", "Caf\xC3\xA9 \xE2\x82\xAC", "", ""},
    {"a pair whose low half lies in DC80..DCFF is one character", u"\xD83D\xDCA1 \xD83D\xDC80",
     "\xF0\x9F\x92\xA1 \xF0\x9F\x92\x80", "", ""},
    {"a lone surrogate of that range is a stray byte", u"a\xDCA9" u"b", "a<A9>b", "A9", ""},
    {"a C1 control", u"\u0080 \u0099", "U+0080 U+0099", "", "U+0080 U+0099"},
    {"C0 controls; tab and line breaks are no control for an installer", u"a\u0001\t\r\n", "aU+0001U+0009U+000DU+000A",
     "", "U+0001"},
    {"invisible characters", u"a\u200Bb\uFEFF", "aU+200BbU+FEFF", "", ""},
    {"a lone high surrogate", u"\xD83D", "U+D83D", "", ""},
};

TEST(ShownText, EscapesWhatAReaderCannotSee) {
    for (const ShownCase& c : shownCases) {
        EXPECT_EQ(shownText(c.text), c.shown) << c.what;
        EXPECT_EQ(strayBytes(c.text), c.strayBytes) << c.what;
        EXPECT_EQ(controlCharacters(c.text), c.controls) << c.what;
    }
}

}  // namespace
}  // namespace instconf
