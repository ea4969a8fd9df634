#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace instconf {

// A stretch of lines of the old text and what takes its place in the new one: the same
// lines for a stretch that stays. Each line keeps its line end; the text's last line may
// have none.
struct DiffPiece {
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
};

// The lines of text, each with its line end ("\n", or "\r\n" as it is).
std::vector<std::string_view> linesOf(std::string_view text);

// The pieces as a unified diff with three lines of context, "--- oldName" and
// "+++ newName", that patch and git apply take: "\ No newline at end of file" after a last
// line without a line end, and "@@ -0,0" with oldName "/dev/null" for a file that is new.
// Empty when nothing changes.
std::string unifiedDiff(const std::vector<DiffPiece>& pieces, const std::string& oldName, const std::string& newName);

}  // namespace instconf
