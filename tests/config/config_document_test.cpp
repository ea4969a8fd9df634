/*
 * Parses documents from memory and checks the tree that comes out in three ways: by path, by
 * position and through the visit callback that runs during the parse. The remaining tests look at
 * storage, with a tree of many nodes and with two documents alive at once. Element pointers are
 * checked for null with ASSERT before use where a lookup may fail.
 */
#include "instconf/config/config_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace instconf {
namespace {

using namespace std::string_view_literals;

TEST(ConfigDocument, ParsesWellFormedTextOnly) {
    EXPECT_TRUE(ConfigDocument().parse("<a/>"sv));
    EXPECT_TRUE(ConfigDocument().parse("<!-- only a comment before --><a/>"sv));
    EXPECT_FALSE(ConfigDocument().parse(""sv));
    EXPECT_FALSE(ConfigDocument().parse("<a>"sv));
    EXPECT_FALSE(ConfigDocument().parse("<a></b>"sv));
}

// The path starts with the document element's own name and is matched by letter case. Finding the
// item means going back out of the first component, which has no children, and trying its sibling.
TEST(ConfigDocument, ElementByPathFindsTheFirstElementAlongThePath) {
    ConfigDocument document;
    ASSERT_TRUE(document.parse("<installer><component/><component><item n='1'/></component>"
                               "<component><item n='2'/></component></installer>"sv));
    const ConfigElement* installer = document.elementByPath(u"installer");
    ASSERT_NE(installer, nullptr);
    EXPECT_EQ(installer->name(), u"installer");
    const ConfigElement* item = document.elementByPath(u"installer/component/item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->attribute(u"n"), u"1");  // the first component has none; the second's
    EXPECT_EQ(document.elementByPath(u"Installer"), nullptr);
    EXPECT_EQ(document.elementByPath(u"component"), nullptr);
    EXPECT_EQ(document.elementByPath(u"installer/missing"), nullptr);
}

TEST(ConfigDocument, ElementsGiveChildrenAndAttributesByPosition) {
    ConfigDocument document;
    // Comments are not kept with the default parse options.
    ASSERT_TRUE(document.parse("<r a='1' b='2'>text<c/><!--x--><d e='3'/></r>"sv));
    const ConfigElement* root = document.elementByPath(u"r");
    ASSERT_NE(root, nullptr);
    // The text, c and d make three children; the comment between them takes no position. An index
    // outside 0..2 gives null rather than failing.
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->name(), u"");  // the text node has no name
    EXPECT_EQ(root->child(1)->name(), u"c");
    EXPECT_EQ(root->child(2)->name(), u"d");
    EXPECT_EQ(root->child(2)->attribute(u"e"), u"3");
    EXPECT_EQ(root->child(3), nullptr);
    EXPECT_EQ(root->child(-1), nullptr);
    ASSERT_EQ(root->attributeCount(), 2);
    EXPECT_EQ(root->attributeName(0), u"a");
    EXPECT_EQ(root->attributeValue(1), u"2");
    // Positions past either end give an empty string, just as a missing name does, so an empty
    // result alone does not tell an absent attribute from an empty one.
    EXPECT_EQ(root->attributeName(2), u"");
    EXPECT_EQ(root->attributeValue(-1), u"");
    EXPECT_EQ(root->attribute(u"missing"), u"");
}

TEST(ConfigDocument, WalkReportsNodesBelowTheFirstChildInDocumentOrder) {
    ConfigDocument document;
    std::vector<std::u16string> reports;
    // The callback must be set before parse, since the reports are made while parse runs.
    document.visitCallback = [&](ConfigDocument::VisitKind kind, const WideString& name, const WideString& value) {
        reports.push_back((kind == ConfigDocument::VisitKind::node ? u"node " : u"attribute ") + name + u"=" + value);
    };
    ASSERT_TRUE(document.parse("<r x='0'><a p='1' q='2'><b/></a>t<c/></r>"sv));
    // The document element r and its attribute x are not reported. Below it, a node comes first,
    // then its attributes, then its children, so p and q stand before b.
    EXPECT_EQ(reports, (std::vector<std::u16string>{u"node a=", u"attribute p=1", u"attribute q=2", u"node b=",
                                                    u"node =t", u"node c="}));
}

// Four bytes a node: more tree than the pages kept for it, so the heap takes the rest.
TEST(ConfigDocumentMemory, TreeOfManySmallNodesGoesOnInTheHeap) {
    std::string xml = "<r>";
    for (int i = 0; i < 200000; ++i) xml += "<a/>";
    xml += "<b c='d'/></r>";
    ConfigDocument document;
    ASSERT_TRUE(document.parse(std::string_view(xml)));
    const ConfigElement* root = document.elementByPath(u"r");
    ASSERT_NE(root, nullptr);
    // The 200000 empty elements and the final b make 200001 children, which puts b at index
    // 200000. Reading its attribute shows that the end of the tree is intact too.
    ASSERT_EQ(root->childCount(), 200001);
    EXPECT_EQ(root->child(200000)->attribute(u"c"), u"d");
}

TEST(ConfigDocumentMemory, DocumentsParsedAgainOrSideBySideKeepTheirOwnTrees) {
    ConfigDocument first, second;
    ASSERT_TRUE(first.parse("<a x='1'/>"sv));
    ASSERT_TRUE(second.parse("<b x='2'/>"sv));
    // The second parse replaces the tree of first while second still holds its own. Storage shared
    // without care would show up as a changed value in second, or as element a still being found
    // in first.
    ASSERT_TRUE(first.parse("<c x='3'/>"sv));
    EXPECT_EQ(first.elementByPath(u"a"), nullptr);
    EXPECT_EQ(first.elementByPath(u"c")->attribute(u"x"), u"3");
    EXPECT_EQ(second.elementByPath(u"b")->attribute(u"x"), u"2");
}

}  // namespace
}  // namespace instconf
