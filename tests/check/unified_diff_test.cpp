/*
 * Compares the text of writeUnifiedDiff, character by character, with what a patch tool expects. A
 * diff is made from pieces, each with its old lines and the new lines in their place; where both
 * sides are equal, the piece can only serve as context. Most cases go from a table through
 * perLine, which makes a piece of each old line, and then through unifiedDiff; the last two tests
 * build their pieces by hand.
 */
#include "instconf/check/unified_diff.h"

#include <gtest/gtest.h>

#include <sstream>

namespace instconf {
namespace {

// The diff as text, which says whether anything changes as writeUnifiedDiff does.
std::string unifiedDiff(std::vector<DiffPiece> pieces, const std::string& oldName, const std::string& newName) {
    PieceList list(std::move(pieces));
    std::ostringstream diff;
    // The returned flag is checked on each call, so every case also proves that it is true exactly
    // when something was written.
    const bool changed = writeUnifiedDiff(list, oldName, newName, diff);
    EXPECT_EQ(changed, !diff.str().empty());
    return diff.str();
}

// One piece per old line: the line, or what takes its place.
std::vector<DiffPiece> perLine(const std::vector<std::string_view>& before, const std::vector<std::string>& after) {
    std::vector<DiffPiece> pieces;
    // linesOf gives views into the strings of after, so these must live until the diff is written.
    // There must be an entry in after for each old line.
    for (std::size_t i = 0; i < before.size(); ++i) pieces.push_back({{before[i]}, linesOf(after[i])});
    return pieces;
}

TEST(UnifiedDiff, SplitsLinesKeepingTheirEnds) {
    // "\r\n" stays together as one line end, and a last line without an end is kept as it is. A
    // final "\n" does not start another, empty line.
    EXPECT_EQ(linesOf("a\r\nb\nc"), (std::vector<std::string_view>{"a\r\n", "b\n", "c"}));
    EXPECT_EQ(linesOf("a\n"), (std::vector<std::string_view>{"a\n"}));
    EXPECT_TRUE(linesOf("").empty());
}

struct DiffCase {
    const char* what;
    std::vector<std::string_view> before;
    // An entry may hold more than one line, as "x\ny\n" does, which makes the new side longer than
    // the old.
    std::vector<std::string> after;  // for each line of before
    std::string diff;
};

const std::vector<std::string_view> twelve = {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n",
                                              "7\n", "8\n", "9\n", "10\n", "11\n", "12"};

// Positions count from 0: {5} changes the line "6". Position 11 gets no "\n", so that the last
// line stays without an end.
std::vector<std::string> changed(std::vector<std::size_t> at, const std::string& text) {
    std::vector<std::string> after(twelve.begin(), twelve.end());
    for (std::size_t i : at) after[i] = text + (i == 11 ? "" : "\n");
    return after;
}

const DiffCase diffCases[] = {
    {"no change", twelve, changed({}, ""), ""},
    {"a line in the middle: three lines of context each side", twelve, changed({5}, "x"),
     "--- a\n+++ a (filled)\n@@ -3,7 +3,7 @@\n 3\n 4\n 5\n-6\n+x\n 7\n 8\n 9\n"},
    {"the first line", twelve, changed({0}, "x"), "--- a\n+++ a (filled)\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n"},
    {"the last line, without a line end", twelve, changed({11}, "x"),
     "--- a\n+++ a (filled)\n@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n\\ No newline at end of file\n+x\n"
     "\\ No newline at end of file\n"},
    {"two changes six lines apart share a hunk", twelve, changed({1, 8}, "x"),
     "--- a\n+++ a (filled)\n@@ -1,12 +1,12 @@\n 1\n-2\n+x\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+x\n 10\n 11\n 12\n"
     "\\ No newline at end of file\n"},
    {"two changes seven lines apart get a hunk each", twelve, changed({0, 8}, "x"),
     "--- a\n+++ a (filled)\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+x\n 10\n 11\n 12\n"
     "\\ No newline at end of file\n"},
    {"changes next to each other: old lines first", twelve, changed({3, 4}, "x"),
     "--- a\n+++ a (filled)\n@@ -1,8 +1,8 @@\n 1\n 2\n 3\n-4\n-5\n+x\n+x\n 6\n 7\n 8\n"},
    {"a line that becomes two", twelve, changed({2}, "x\ny"),
     "--- a\n+++ a (filled)\n@@ -1,6 +1,7 @@\n 1\n 2\n-3\n+x\n+y\n 4\n 5\n 6\n"},
};

TEST(UnifiedDiff, ShowsHunksAsPatchReadsThem) {
    for (const DiffCase& c : diffCases) {
        EXPECT_EQ(unifiedDiff(perLine(c.before, c.after), "a", "a (filled)"), c.diff) << c.what;
    }
}

TEST(UnifiedDiff, ShowsANewFileFromNothing) {
    // No old lines at all: the old range is then written as 0,0, and the new range of one line as
    // a bare 1, without its count.
    const std::vector<DiffPiece> pieces = {{{}, {"3.2.1.0"}}};
    EXPECT_EQ(unifiedDiff(pieces, "/dev/null", "v.txt (written)"),
              "--- /dev/null\n+++ v.txt (written)\n@@ -0,0 +1 @@\n+3.2.1.0\n\\ No newline at end of file\n");
}

// A stretch that stays as one piece is cut into context as a stretch of pieces of a line
// each would be: one hunk ends within it and the next starts within it.
TEST(UnifiedDiff, CutsAPieceThatStaysIntoContext) {
    const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    EXPECT_EQ(unifiedDiff({{{"a\n"}, {"x\n"}}, {linesOf(ten), linesOf(ten)}, {{"b\n"}, {"y\n"}}}, "a", "a (filled)"),
              "--- a\n+++ a (filled)\n@@ -1,4 +1,4 @@\n-a\n+x\n 1\n 2\n 3\n@@ -9,4 +9,4 @@\n 8\n 9\n 10\n-b\n+y\n");
}

}  // namespace
}  // namespace instconf
