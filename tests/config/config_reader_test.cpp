/*
 * Exercises loading and lookup through InstallerConfig subclasses that record or throw from the
 * load notification. The tests write documents to a temporary directory, load them, and then ask
 * the reader for settings, items, the load report and the notifications it raised. Tables hold the
 * lookup, load and report rules; later tests cover sequences of loads on one reader, where the
 * report follows the newest attempt while the document stays that of the last good load.
 */
#include "instconf/config/config_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "instconf/config/config_element.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
#include "test_support.h"

namespace instconf {
namespace {

// Records what the reader reports, as a caller that overrides the notification would.
class RecordingConfig : public InstallerConfig {
public:
    // One entry for each call, in order, so an empty list means that no notification came at all,
    // which is different from a single false.
    std::vector<bool> notifications;

protected:
    void onLoaded(bool success) override { notifications.push_back(success); }
};

class ConfigReaderTest : public test::TempDirTest {
protected:
    // Loads xml from a file of its own.
    bool load(RecordingConfig& config, const std::string& xml) {
        // The counter gives config0.xml, config1.xml and so on, so a second load in one test reads
        // a new file and leaves the earlier one as it was.
        const std::string name = "config" + std::to_string(files_++) + ".xml";
        write(name, xml);
        return config.load(path(name));
    }

private:
    int files_ = 0;
};

struct LookupCase {
    const char* what;
    std::string xml;
    WideString componentId;
    WideString settingName;
    // Empty stands both for a setting that was not found and for one whose value is empty;
    // getConfigure does not tell them apart.
    WideString expected;
};

// Matching is exact in letter case, and the first match decides even when it lacks what is asked
// for: with two components of id c, the second is not searched for k. Duplicated attributes go two
// ways. For an item the later one is kept, so value 1 then 2 gives 2; for a component the first
// cid counts, so x then c is not found as c. Bytes that are not UTF-8 become U+DC00 plus the byte,
// as E9 gives U+DCE9.
const LookupCase lookups[] = {
    {"plain setting", R"(<installer><component cid="c"><item name="k" value="v"/></component></installer>)",
     u"c", u"k", u"v"},
    {"setting name in other letter case", R"(<installer><component cid="c"><item name="k" value="v"/></component></installer>)",
     u"c", u"K", u""},
    {"component id in other letter case", R"(<installer><component cid="c"><item name="k" value="v"/></component></installer>)",
     u"C", u"k", u""},
    {"element Component is no component", R"(<installer><Component cid="c"><item name="k" value="v"/></Component></installer>)",
     u"c", u"k", u""},
    {"attribute CID is no id", R"(<installer><component CID="c"><item name="k" value="v"/></component></installer>)",
     u"c", u"k", u""},
    {"component without cid has the empty id", R"(<installer><component><item name="k" value="v"/></component></installer>)",
     u"", u"k", u"v"},
    {"first of two components with one id, even without the setting",
     R"(<installer><component cid="c"><item name="a" value="1"/></component>)"
     R"(<component cid="c"><item name="k" value="2"/></component></installer>)",
     u"c", u"k", u""},
    {"first of two components with one id",
     R"(<installer><component cid="c"><item name="k" value="1"/></component>)"
     R"(<component cid="c"><item name="k" value="2"/></component></installer>)",
     u"c", u"k", u"1"},
    {"component below another element", R"(<installer><group><component cid="c"><item name="k" value="v"/></component></group></installer>)",
     u"c", u"k", u""},
    {"item element of any name", R"(<installer><component cid="c"><setting name="k" value="v"/></component></installer>)",
     u"c", u"k", u"v"},
    {"item without attributes never matches", R"(<installer><component cid="c"><item/><item name="k" value="v"/></component></installer>)",
     u"c", u"k", u"v"},
    {"empty name finds no attribute-less item", R"(<installer><component cid="c"><item/></component></installer>)",
     u"c", u"", u""},
    {"first item of a name decides, even without value",
     R"(<installer><component cid="c"><item name="k"/><item name="k" value="2"/></component></installer>)",
     u"c", u"k", u""},
    {"later of a duplicated attribute is stored",
     R"(<installer><component cid="c"><item name="k" value="1" value="2"/></component></installer>)",
     u"c", u"k", u"2"},
    {"cid is taken from its first occurrence",
     R"(<installer><component cid="x" cid="c"><item name="k" value="v"/></component></installer>)",
     u"c", u"k", u""},
    {"deeper levels are not items", R"(<installer><component cid="c"><group><item name="k" value="v"/></group></component></installer>)",
     u"c", u"k", u""},
    {"comments and text between components",
     "<installer><!-- note -->text<component cid=\"c\">\n  <!-- x --><item name=\"k\" value=\"v\"/>\n</component></installer>",
     u"c", u"k", u"v"},
    {"non-ASCII value", "<installer><component cid=\"c\"><item name=\"k\" value=\"\xC2\xA9 2026 \xC3\x9C\"/></component></installer>",
     u"c", u"k", u"\u00A9 2026 \u00DC"},
    {"bytes that are not UTF-8 arrive as they are", "<installer><component cid=\"c\"><item name=\"k\" value=\"\xE9t\xE9\"/></component></installer>",
     u"c", u"k", u"\xDCE9t\xDCE9"},
    {"byte-order mark", "\xEF\xBB\xBF<installer><component cid=\"c\"><item name=\"k\" value=\"v\"/></component></installer>",
     u"c", u"k", u"v"},
    {"empty value", R"(<installer><component cid="c"><item name="k" value=""/></component></installer>)",
     u"c", u"k", u""},
};

TEST_F(ConfigReaderTest, LooksSettingsUpByTheDocumentsRules) {
    for (const LookupCase& c : lookups) {
        // A new reader for each row, because a failed load would keep the previous row's document
        // and could answer from it.
        RecordingConfig config;
        ASSERT_TRUE(load(config, c.xml)) << c.what;
        EXPECT_EQ(config.getConfigure(c.componentId, c.settingName), c.expected) << c.what;
    }
}

TEST_F(ConfigReaderTest, AppSettingsComeFromTheApplicationComponentOnly) {
    RecordingConfig config;
    EXPECT_EQ(config.getAppConfigure(u"ns_app_version"), u"");  // nothing loaded yet
    ASSERT_TRUE(load(config, R"(<installer>
        <component cid="com.installer.other"><item name="ns_app_version" value="9.9"/><item name="ns_app_publisher" value="X"/></component>
        <component cid="COM.installer.appconfigures"><item name="ns_app_legal" value="wrong case"/></component>
        <component cid="com.installer.appconfigures"><item name="ns_app_version" value="2.4.1"/><item name="ns_app_legal"/></component>
        <component cid="com.installer.appconfigures"><item name="ns_app_publisher" value="second"/></component>
      </installer>)"));
    // The third component is the first with the exact id, so it alone answers. The publisher in
    // the fourth is not reached, version 9.9 under another id is ignored, and the legal text under
    // the upper-case id does not fill in for the item without a value.
    EXPECT_EQ(config.getAppConfigure(u"ns_app_version"), u"2.4.1");
    EXPECT_EQ(config.getAppConfigure(u"ns_app_publisher"), u"");
    EXPECT_EQ(config.getAppConfigure(u"ns_app_legal"), u"");
    EXPECT_EQ(config.getAppConfigure(u"ns_app_missing"), u"");
}

struct LoadCase {
    const char* what;
    std::string content;
    bool loads;
    // The success flags expected from onLoaded, in order; empty where the load ends before the
    // notification.
    std::vector<bool> notifications;
};

// An empty file and a blank one both fail, but only the blank one reaches the parser, so it
// notifies false while the empty one notifies nothing.
const LoadCase loadCases[] = {
    {"empty file", "", false, {}},
    {"only blanks", "  \n\t", false, {false}},
    {"malformed", "<installer><component>", false, {false}},
    {"declaration only", "<?xml version=\"1.0\"?>", false, {false}},
    {"top element in other letter case", "<Installer/>", false, {false}},
    {"other top element", "<config><installer/></config>", false, {false}},
    {"empty installer", "<installer/>", true, {true}},
    {"declaration, comment and doctype", "<?xml version=\"1.0\"?><!DOCTYPE installer><!-- c --><installer/>", true, {true}},
};

TEST_F(ConfigReaderTest, LoadReportsAsItsTableSays) {
    for (const LoadCase& c : loadCases) {
        RecordingConfig config;
        EXPECT_EQ(load(config, c.content), c.loads) << c.what;
        EXPECT_EQ(config.isLoaded(), c.loads) << c.what;
        EXPECT_EQ(config.notifications, c.notifications) << c.what;
    }
    RecordingConfig config;
    EXPECT_FALSE(config.load(path("missing.xml")));
    EXPECT_TRUE(config.notifications.empty());
}

struct ReportCase {
    const char* what;
    std::string content;
    LoadReport::Outcome outcome;
    // For malformed content the parser's message, for a missing installer the name of the top
    // element found instead, and empty for the other outcomes in this table.
    std::string reason;
    // Both count from 1 and stay 0 when there is no position to give. In the row with characters
    // before the fault, the value holds seven bytes but three characters, at columns 15 to 17,
    // with the undecodable E9 counted as one; the stray bracket is then at column 20, where
    // counting bytes would give 24.
    std::size_t line, column;
};

// Columns count characters, so that both builds give the same position.
const ReportCase reportCases[] = {
    {"loaded", "<installer/>", LoadReport::Outcome::loaded, "", 0, 0},
    {"empty", "", LoadReport::Outcome::empty, "", 0, 0},
    {"no installer", "<Installer/>", LoadReport::Outcome::noInstaller, "Installer", 0, 0},
    {"no installer, a comment and a non-ASCII name", "<!-- c --><\xC3\xA9l\xC3\xA9ment/>",
     LoadReport::Outcome::noInstaller, "\xC3\xA9l\xC3\xA9ment", 0, 0},
    {"only blanks", "  \n ", LoadReport::Outcome::malformed, "No document element found", 2, 1},
    {"mismatched end tag", "<installer>\n  <component cid=\"c\">\n</installer>", LoadReport::Outcome::malformed,
     "Start-end tags mismatch", 3, 3},
    {"lines end at CR LF and CR", "<installer>\r\n\r<a b=\"1\" c>", LoadReport::Outcome::malformed,
     "Error parsing element attribute", 3, 12},
    {"characters before the fault", "<installer a=\"\xC3\xA9\xF0\x9F\x98\x80\xE9\" <", LoadReport::Outcome::malformed,
     "Error parsing start element tag", 1, 20},
    {"a value's line ends count though the parser made them blanks", "<installer a=\"\n\n\"\n&", LoadReport::Outcome::malformed,
     "Error parsing start element tag", 4, 1},
};

TEST_F(ConfigReaderTest, ReportSaysWhyALoadFailed) {
    for (const ReportCase& c : reportCases) {
        RecordingConfig config;
        load(config, c.content);
        const LoadReport& report = config.loadReport();
        EXPECT_EQ(report.outcome, c.outcome) << c.what;
        EXPECT_EQ(report.reason, c.reason) << c.what;
        EXPECT_EQ(report.line, c.line) << c.what;
        EXPECT_EQ(report.column, c.column) << c.what;
    }
}

TEST_F(ConfigReaderTest, ReportGivesTheSystemsReasonForAnUnreadableFile) {
    RecordingConfig config;
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::notTried);
    std::filesystem::create_directory(dir() / "folder.xml");
    // The order matters: the report checked after the loop is that of folder.xml, the last name
    // tried.
    for (const char* name : {"missing.xml", "folder.xml"}) {
        EXPECT_FALSE(config.load(path(name)));
        EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::unreadable);
        EXPECT_FALSE(config.loadReport().reason.empty());
    }
#ifndef _WIN32
    EXPECT_EQ(config.loadReport().reason, std::strerror(EISDIR));
#endif
    // A NUL ends a name for the system, which would read the file of the name before it.
    write("config.xml", R"(<installer><component cid="c"/></installer>)");
    // config.xml exists, so the failure comes from the NUL and not from a missing file.
    EXPECT_FALSE(config.load(path("config.xml") + WideString(1, u'\0')));
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::unreadable);
    EXPECT_TRUE(config.notifications.empty());
}

TEST_F(ConfigReaderTest, ReportIsOfTheLatestLoadWhileTheEarlierDocumentStays) {
    RecordingConfig config;
    ASSERT_TRUE(load(config, R"(<installer><component cid="c"/></installer>)"));
    EXPECT_FALSE(load(config, "<installer>"));
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::malformed);
    // isLoaded speaks of the document held, not of the latest attempt, so a caller that wants the
    // result of a load must use its return value or the report.
    EXPECT_TRUE(config.isLoaded());
    EXPECT_NE(ConfigViews::component(config, u"c"), nullptr);  // the checker's question for a loaded document
    EXPECT_EQ(ConfigViews::component(config, u"d"), nullptr);
}

// A reader whose notification throws, as a host's may.
class ThrowingConfig : public InstallerConfig {
protected:
    void onLoaded(bool success) override { throw std::runtime_error(success ? "loaded" : "not loaded"); }
};

// The load's own failures are in its report; an exception of the host's own notification is
// the host's, and reaches it as it was thrown, after the load is done.
TEST_F(ConfigReaderTest, AnExceptionOfTheNotificationReachesTheHost) {
    write("config.xml", R"(<installer><component cid="c"><item name="k" value="v"/></component></installer>)");
    write("broken.xml", "<installer>");
    ThrowingConfig config;
    EXPECT_THROW(config.load(path("config.xml")), std::runtime_error);
    // Report and document are already in place when the exception leaves load, so the reader stays
    // usable after the host catches it.
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::loaded);
    EXPECT_EQ(config.getConfigure(u"c", u"k"), u"v");
    // Here the path goes in as encoded bytes instead of a WideString, so that form of load is
    // checked to let the exception through too.
    EXPECT_THROW(config.load(encodeText(path("broken.xml"))), std::runtime_error);
    EXPECT_EQ(config.loadReport().outcome, LoadReport::Outcome::malformed);
    EXPECT_EQ(config.getConfigure(u"c", u"k"), u"v");
    EXPECT_NO_THROW(config.load(path("missing.xml")));  // not parsed: no notification
}

TEST_F(ConfigReaderTest, FailedLoadKeepsTheDocumentAndGoodOneReplacesIt) {
    RecordingConfig config;
    ASSERT_TRUE(load(config, R"(<installer><component cid="c"><item name="k" value="first"/></component></installer>)"));
    EXPECT_FALSE(load(config, "<installer>"));
    EXPECT_FALSE(load(config, "<other/>"));
    EXPECT_FALSE(load(config, ""));
    EXPECT_TRUE(config.isLoaded());
    EXPECT_EQ(config.getConfigure(u"c", u"k"), u"first");
    ASSERT_TRUE(load(config, R"(<installer><component cid="c"><item name="k" value="second"/></component></installer>)"));
    EXPECT_EQ(config.getConfigure(u"c", u"k"), u"second");
    // Five loads but four flags: the empty file raised none.
    EXPECT_EQ(config.notifications, (std::vector<bool>{true, false, false, true}));
}

TEST_F(ConfigReaderTest, ItemsHoldAllAttributesInDocumentOrder) {
    RecordingConfig config;
    ASSERT_TRUE(load(config, R"(<installer><component cid="c">
        <item name="k" value="v" extra="e"/>
        <!-- dropped by the parser -->
        text
        <item/>
        <item name="k" value="1" value="2"/>
      </component></installer>)"));
    const ConfigItemList items = config.componentItems(u"c");
    // The comment is dropped and blank text between elements adds nothing, but the word between
    // the items keeps its place as an entry without attributes. Code that walks the list by index
    // must expect such empty entries.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (ConfigItem{{u"extra", u"e"}, {u"name", u"k"}, {u"value", u"v"}}));
    EXPECT_TRUE(items[1].empty());  // the text
    EXPECT_TRUE(items[2].empty());  // the item without attributes
    EXPECT_EQ(items[3], (ConfigItem{{u"name", u"k"}, {u"value", u"2"}}));
    EXPECT_EQ(config.findItem(u"c", u"k"), items[0]);
    EXPECT_TRUE(config.findItem(u"c", u"missing").empty());
    EXPECT_TRUE(config.componentItems(u"missing").empty());
    ASSERT_NE(ConfigViews::root(config), nullptr);
    // Compares pointers, so the view must hand out the reader's own node and not a copy.
    EXPECT_EQ(ConfigViews::component(config, u"c"), ConfigViews::root(config)->child(0));
}

TEST_F(ConfigReaderTest, DeepNestingLoadsWithoutRecursion) {
    constexpr int depth = 1000000;
    std::string xml = R"(<installer><component cid="c"><item name="k" value="deep"/></component>)";
    // Each level takes seven characters, three to open and four to close; the 20 spare hold the
    // end tag of installer, which needs 12.
    xml.reserve(xml.size() + depth * 7 + 20);
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    xml += "</installer>";
    RecordingConfig config;
    // A parser or a tree release that called itself once a level would go a million frames deep,
    // enough to exhaust a usual stack. The reader is destroyed at the end of the test, so the
    // release is exercised as well.
    ASSERT_TRUE(load(config, xml));
    EXPECT_EQ(config.getConfigure(u"c", u"k"), u"deep");
}

}  // namespace
}  // namespace instconf
