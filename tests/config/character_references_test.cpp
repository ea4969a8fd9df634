/*
 * Checks that character references in a document come out as the same text wherever they stand: in
 * setting values, in names and ids, and in character data. The first two tests load a written file
 * through InstallerConfig; the last parses a string directly with ConfigDocument and collects what
 * its callback reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/character_reference_cases.h"
#include "instconf/config/config_document.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
#include "test_support.h"

namespace instconf {
namespace {

using namespace std::string_view_literals;

using CharacterReferences = test::TempDirTest;

TEST_F(CharacterReferences, GiveTheSameBytesOnEveryBuild) {
    for (const test::CharacterReferenceCase& c : test::characterReferenceCases) {
        // The value is pasted into the markup unescaped, so a row must not contain a double quote
        // or a bare less-than sign.
        write("config.xml", "<installer><component cid=\"c\"><item name=\"k\" value=\"" + c.written +
                                 "\"/></component></installer>");
        InstallerConfig config;
        ASSERT_TRUE(config.load(path("config.xml"))) << c.what;
        EXPECT_EQ(encodeText(config.getConfigure(u"c", u"k")), c.expected) << c.what;
    }
}

TEST_F(CharacterReferences, InNamesAndIdsMatchTheCharacterTheyStandFor) {
    write("config.xml", "<installer><component cid=\"&#x1F4E6;&amp;\">"
                         "<item name=\"&#xD83D;&#xDE00;\" value=\"pair\"/>"
                         "<item name=\"&#xD800;\" value=\"lone\"/>"
                         "<item name=\"&#xDCE9;\" value=\"byte\"/>"
                         "</component></installer>");
    InstallerConfig config;
    ASSERT_TRUE(config.load(path("config.xml")));
    const WideString id = u"\U0001F4E6&";
    EXPECT_NE(ConfigViews::component(config, id), nullptr);
    EXPECT_EQ(config.getConfigure(id, u"\U0001F600"), u"pair");
    EXPECT_EQ(config.getConfigure(id, u"\xFFFD"), u"lone");
    // The lone D800 of the document was turned into U+FFFD on loading, so asking for the raw
    // surrogate finds nothing.
    EXPECT_EQ(config.getConfigure(id, u"\xD800"), u"");
    EXPECT_EQ(config.getConfigure(id, u"\xDCE9"), u"byte");  // what the byte E9 on a command line gives
    EXPECT_EQ(config.findItem(id, u"\U0001F600"), (ConfigItem{{u"name", u"\U0001F600"}, {u"value", u"pair"}}));
}

TEST_F(CharacterReferences, CharacterDataStaysAsWritten) {
    ConfigDocument document;
    std::vector<WideString> values;
    document.visitCallback = [&](ConfigDocument::VisitKind, const WideString&, const WideString& value) {
        values.push_back(value);
    };
    ASSERT_TRUE(document.parse("<r>&#x41;&amp;<![CDATA[&#x41;&amp;]]></r>"sv));
    // Exactly two entries: references in plain text are resolved, the CDATA section keeps them,
    // and the element itself adds no value.
    EXPECT_EQ(values, (std::vector<WideString>{u"A&", u"&#x41;&amp;"}));
}

}  // namespace
}  // namespace instconf
