#include "instconf/check/unified_diff.h"

#include <algorithm>
#include <deque>

namespace instconf {
namespace {

constexpr std::size_t context = 3;

bool stays(const DiffPiece& piece) { return piece.before == piece.after; }

// A line of a piece that stays: the piece's position and the line's index in it.
struct Place {
    std::size_t piece;
    std::size_t line;
};

void writeLine(std::ostream& out, char mark, std::string_view text) {
    out.put(mark);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (text.empty() || text.back() != '\n') out << "\n\\ No newline at end of file\n";
}

// "-5,3": the first line and the count; an empty range is named by the line before it.
std::string range(std::size_t first, std::size_t count) {
    if (count == 0) return std::to_string(first - 1) + ",0";
    return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

// The lines of a hunk from its first change on, and the line that stays just after it
// (none when the hunk runs to the end). The hunk runs on while no more than twice the
// context lies between two changes.
struct HunkRest {
    std::size_t oldCount = 0;
    std::size_t newCount = 0;
    std::optional<Place> end;
};

HunkRest measureHunk(DiffPieces& pieces, std::size_t first) {
    HunkRest hunk;
    DiffPiece piece;
    std::size_t staying = 0;  // lines that stay since the last change
    for (std::optional<std::size_t> at = first, next; (next = pieces.read(*at, piece)); at = next) {
        if (!stays(piece)) {
            hunk.oldCount += staying + piece.before.size();
            hunk.newCount += staying + piece.after.size();
            staying = 0;
            continue;
        }
        for (std::size_t line = 0; line < piece.before.size(); ++line) {
            if (staying == context) hunk.end = Place{*at, line};
            if (++staying > 2 * context) break;
        }
        if (staying > 2 * context) break;
    }
    if (staying <= context) hunk.end.reset();
    hunk.oldCount += std::min(staying, context);
    hunk.newCount += std::min(staying, context);
    return hunk;
}

// Writes the hunk from its first change up to end. Changes next to each other show their
// old lines first, then their new ones, read again.
void writeHunkRest(DiffPieces& pieces, std::size_t first, const std::optional<Place>& end, std::ostream& out) {
    DiffPiece piece, added;
    std::optional<std::size_t> run;  // where the changes since the last line that stays start
    std::size_t runLength = 0;
    const auto writeAdded = [&] {
        for (std::optional<std::size_t> at = run; runLength > 0; --runLength) {
            at = pieces.read(*at, added);
            for (std::string_view line : added.after) writeLine(out, '+', line);
        }
        run.reset();
    };
    for (std::optional<std::size_t> at = first, next; (next = pieces.read(*at, piece)); at = next) {
        if (!stays(piece)) {
            if (!run) run = at;
            ++runLength;
            for (std::string_view line : piece.before) writeLine(out, '-', line);
            continue;
        }
        writeAdded();
        for (std::size_t line = 0; line < piece.before.size(); ++line) {
            if (end && end->piece == *at && end->line == line) return;
            writeLine(out, ' ', piece.before[line]);
        }
    }
    writeAdded();
}

}  // namespace

std::optional<std::size_t> PieceList::read(std::size_t position, DiffPiece& piece) {
    if (position >= pieces_.size()) return std::nullopt;
    piece.before = pieces_[position].before;
    piece.after = pieces_[position].after;
    return position + 1;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool writeUnifiedDiff(DiffPieces& pieces, const std::string& oldName, const std::string& newName, std::ostream& out) {
    bool changed = false;
    std::size_t oldLine = 1, newLine = 1;  // of the next line read
    Place from{0, 0};                      // where the next hunk may start
    DiffPiece piece;
    for (;;) {
        // The lines that stay just before the next change, up to the context, as places:
        // their text may be made anew by each read.
        std::deque<Place> before;
        std::optional<std::size_t> first;
        std::size_t skipped = from.line;  // of the first piece: lines of the hunk before
        for (std::optional<std::size_t> at = from.piece, next; (next = pieces.read(*at, piece)); at = next) {
            if (!stays(piece)) {
                first = at;
                break;
            }
            for (std::size_t line = skipped; line < piece.before.size(); ++line) {
                before.push_back({*at, line});
                if (before.size() <= context) continue;
                before.pop_front();
                ++oldLine, ++newLine;
            }
            skipped = 0;
        }
        if (!first) return changed;
        if (!changed) out << "--- " << oldName << "\n+++ " << newName << "\n";
        changed = true;
        const HunkRest rest = measureHunk(pieces, *first);
        const std::size_t oldCount = before.size() + rest.oldCount, newCount = before.size() + rest.newCount;
        out << "@@ -" << range(oldLine, oldCount) << " +" << range(newLine, newCount) << " @@\n";
        for (const Place& place : before) {
            pieces.read(place.piece, piece);
            writeLine(out, ' ', piece.before[place.line]);
        }
        writeHunkRest(pieces, *first, rest.end, out);
        if (!rest.end) return true;
        oldLine += oldCount;
        newLine += newCount;
        from = *rest.end;
    }
}

}  // namespace instconf
