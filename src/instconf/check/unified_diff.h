#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instconf {

// A stretch of lines of the old text and what takes its place in the new one: the same
// lines for a stretch that stays. Each line keeps its line end; the text's last line may
// have none. The lines may point into beforeText and afterText, which a source of pieces
// makes for them.
struct DiffPiece {
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    std::string beforeText = {};
    std::string afterText = {};
};

// The pieces of a change, read in order and again from any position that a read gave, so
// that a diff is written as it is read and no piece is held.
class DiffPieces {
public:
    // The piece at position (0 for the first) into piece, and the position of the next one;
    // none past the last.
    virtual std::optional<std::size_t> read(std::size_t position, DiffPiece& piece) = 0;

protected:
    ~DiffPieces() = default;
};

// Pieces held in a list, whose lines point into text that outlives it.
class PieceList final : public DiffPieces {
public:
    explicit PieceList(std::vector<DiffPiece> pieces) : pieces_(std::move(pieces)) {}
    std::optional<std::size_t> read(std::size_t position, DiffPiece& piece) override;

private:
    std::vector<DiffPiece> pieces_;
};

// The lines of text, each with its line end ("\n", or "\r\n" as it is).
std::vector<std::string_view> linesOf(std::string_view text);

// Writes the pieces to out as a unified diff with three lines of context, "--- oldName" and
// "+++ newName", that patch and git apply take: "\ No newline at end of file" after a last
// line without a line end, and "@@ -0,0" with oldName "/dev/null" for a file that is new.
// False, with nothing written, when nothing changes.
bool writeUnifiedDiff(DiffPieces& pieces, const std::string& oldName, const std::string& newName, std::ostream& out);

}  // namespace instconf
