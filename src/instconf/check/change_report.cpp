#include "instconf/check/change_report.h"

#include <algorithm>

#include "instconf/check/expected_content.h"
#include "instconf/check/unified_diff.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

bool holdsAPlaceholder(std::string_view line) {
    for (const ProductPlaceholder& pair : productPlaceholders) {
        if (line.find(pair.placeholder) != std::string_view::npos) return true;
    }
    return false;
}

// The script's lines as pieces, each filled when it is read: a position is a line's offset.
// A placeholder never spans a line end, and neither does one that a value brings in, so
// each line is filled on its own exactly as it is within the whole script. A line of
// UTF-16 ends at the unit U+000A, which no other character holds, and is read as UTF-8.
class FilledLines final : public DiffPieces {
public:
    FilledLines(std::string_view script, TextEncoding encoding, const std::vector<Replacement>& replacements)
        : script_(script), encoding_(encoding), filler_(replacements) {}

    std::optional<std::size_t> read(std::size_t position, DiffPiece& piece) override {
        if (position >= script_.size()) return std::nullopt;
        std::string_view line = script_.substr(position, lineLength(script_.substr(position)));
        const std::size_t next = position + line.size();
        if (isUtf16(encoding_)) {
            piece.beforeText = encodeText(decodeUtf16(line, byteOrder(encoding_)));
            line = piece.beforeText;
        }
        piece.before.assign(1, line);
        if (!holdsAPlaceholder(line)) {
            piece.after.assign(1, line);
            return next;
        }
        piece.afterText.clear();
        filler_.fill(line, piece.afterText);
        piece.after = linesOf(piece.afterText);
        return next;
    }

private:
    std::size_t lineLength(std::string_view rest) const {
        if (!isUtf16(encoding_)) return std::min(rest.find('\n'), rest.size() - 1) + 1;
        for (std::size_t at = 0; at + 1 < rest.size(); at += 2) {
            if (unitAt(rest.data() + at, byteOrder(encoding_)) == u'\n') return at + 2;
        }
        return rest.size();
    }

    const std::string_view script_;
    const TextEncoding encoding_;
    Filler filler_;
};

void show(const std::string& name, DiffPieces& pieces, const std::string& oldName, const std::string& newName,
          Findings& found, std::ostream& diff) {
    if (!writeUnifiedDiff(pieces, oldName, newName, diff)) {
        found.detail(name + ": the change is none");
        return;
    }
    diff.flush();
}

}  // namespace

void showScriptChange(const std::string& name, const std::string& script, TextEncoding encoding,
                      const std::vector<Replacement>& replacements, Findings& found, std::ostream& diff) {
    if (isUtf16(encoding)) {
        found.detail(name + ": " + encodingName(encoding) +
                     ", shown above as UTF-8 text: instconf writes the filled script in UTF-16");
    }
    FilledLines lines(script, encoding, replacements);
    show(name, lines, name, name + " (filled)", found, diff);
}

void showOutputChange(const std::string& name, const std::optional<std::string>& old, const std::string& value,
                      Findings& found, std::ostream& diff) {
    const std::string before = old.value_or("");
    PieceList pieces({{linesOf(before), linesOf(value)}});
    show(name, pieces, old ? name : "/dev/null", name + " (written)", found, diff);
}

}  // namespace instconf
