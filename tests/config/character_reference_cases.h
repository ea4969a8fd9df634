#pragma once

#include <string>

// Attribute values written with references, and the bytes that both builds give for
// them: the unit tests read them through the reader, the end-to-end tests through
// -getconfigure of each binary.
namespace instconf::test {

struct CharacterReferenceCase {
    const char* what;
    std::string written;   // the value as the document writes it
    std::string expected;  // the bytes of the value that comes out
};

const CharacterReferenceCase characterReferenceCases[] = {
    {"named entities", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
    {"decimal and hexadecimal", "&#65;&#x42;&#x00043;&#x4a;&#x4A;", "ABCJJ"},
    {"a BMP character", "&#xE9;&#8364;", "\xC3\xA9\xE2\x82\xAC"},
    {"an astral character", "&#x1F600;", "\xF0\x9F\x98\x80"},
    {"a pair of surrogate references is the one character", "&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
    {"a decimal pair", "&#55357;&#56832;", "\xF0\x9F\x98\x80"},
    {"a pair whose low half stands for a byte alone", "&#xD83D;&#xDC80;", "\xF0\x9F\x92\x80"},
    {"a lone high surrogate", "[&#xD800;]", "[\xEF\xBF\xBD]"},
    {"a lone high surrogate before an undecodable byte", "&#xD83D;\xE9", "\xEF\xBF\xBD\xE9"},
    {"two high surrogates", "&#xD83D;&#xD83D;&#xDE00;", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"a lone low surrogate", "[&#xDC00;][&#xDFFF;]", "[\xEF\xBF\xBD][\xEF\xBF\xBD]"},
    {"U+DC80..U+DCFF alone stand for the bytes 0x80..0xFF", "[&#xDC80;][&#xDCFF;]", "[\x80][\xFF]"},
    {"past U+10FFFF", "[&#x110000;]", "[\xEF\xBF\xBD]"},
    {"the largest 32-bit value", "[&#xFFFFFFFF;]", "[\xEF\xBF\xBD]"},
    {"a value that would wrap round to A", "[&#x100000041;][&#4294967361;]", "[\xEF\xBF\xBD][\xEF\xBF\xBD]"},
    {"zero, which would end the value", "[&#0;]x", "[\xEF\xBF\xBD]x"},
    {"incomplete references stay as written", "&#x;&#;&#X41;&#x41&#12a;&unknown;& &amp",
     "&#x;&#;&#X41;&#x41&#12a;&unknown;& &amp"},
    {"a reference after an incomplete one", "&#x&amp;&am&lt;", "&#x&&am<"},
};

}  // namespace instconf::test
