#include "instconf/check/compiled_text.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

// Each row as makensis 3.08 stored it in VIAddVersionKey (built and read back), and as an
// NSIS string reads it where "$$" is one $.
TEST(CompiledText, TheEscapesOfAQuotedArgument) {
    const struct {
        std::u16string value, compiled, meant;
    } cases[] = {
        {u"Tom $\\\"Pro$\\\" Ltd", u"Tom \"Pro\" Ltd", u"Tom \"Pro\" Ltd"},
        {u"a$\\'b$\\`c", u"a'b`c", u"a'b`c"},
        {u"A$\\tB$\\nC$\\rD", u"A\tB\nC\rD", u"A\tB\nC\rD"},
        {u"E$$F", u"E$$F", u"E$F"},
        {u"$$\\t", u"$\t", u"$\t"},          // a $ that starts no escape stays, and the next one starts one
        {u"$\\\\t", u"$\\\\t", u"$\\\\t"},    // $\\ is no escape
        {u"$\\$\\t", u"$\\\t", u"$\\\t"},
        {u"$\\H $Money $0 $", u"$\\H $Money $0 $", u"$\\H $Money $0 $"},
        {u"$$$", u"$$$", u"$$"},
        {u"$\\", u"$\\", u"$\\"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compiledText(c.value), c.compiled) << std::string(c.value.begin(), c.value.end());
        EXPECT_EQ(meantText(c.value), c.meant) << std::string(c.value.begin(), c.value.end());
    }
}

}  // namespace
}  // namespace instconf
