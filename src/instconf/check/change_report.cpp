/*
 * Shows the change to a script or an output file as a unified diff. Both entry points pair old
 * lines with new ones in pieces, turn these into diff text and pass it to one helper, which prints
 * it or, when it is empty, records a detail instead. A script in UTF-16 is converted first, so
 * that lines, placeholders and values are all compared in UTF-8.
 */
#include "instconf/check/change_report.h"

#include <deque>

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

void show(const std::string& name, const std::string& text, Findings& found, std::ostream& diff) {
    if (text.empty()) {
        found.detail(name + ": the change is none");
        return;
    }
    diff << text;
    diff.flush();
}

}  // namespace

void showScriptChange(const std::string& name, const std::string& script, TextEncoding encoding,
                      const std::vector<Replacement>& replacements, Findings& found, std::ostream& diff) {
    std::string text = script;
    if (encoding != TextEncoding::utf8) {
        text = encodeText(decodeUtf16(script, encoding == TextEncoding::utf16le ? ByteOrder::littleEndian
                                                                                 : ByteOrder::bigEndian));
        found.detail(name + ": UTF-16" + (encoding == TextEncoding::utf16le ? "LE" : "BE") +
                     ", shown above as UTF-8 text: instconf writes the filled script in UTF-16");
    }
    // A placeholder never spans a line end, and neither does one that a value brings in, so
    // each line is filled on its own exactly as it is within the whole script.
    std::deque<std::string> filledLines;
    std::vector<DiffPiece> pieces;
    for (std::string_view line : linesOf(text)) {
        if (!holdsAPlaceholder(line)) {
            pieces.push_back({{line}, {line}});
            continue;
        }
        // The pieces refer to this string until the diff is made. A deque leaves its elements in
        // place as it grows; a vector would move them, and a short string's characters with them.
        filledLines.push_back(filled(line, replacements));
        // Split again because a value may hold line ends: one that brings in a single line end
        // sets two new lines against one old.
        pieces.push_back({{line}, linesOf(filledLines.back())});
    }
    show(name, unifiedDiff(pieces, name, name + " (filled)"), found, diff);
}

void showOutputChange(const std::string& name, const std::optional<std::string>& old, const std::string& value,
                      Findings& found, std::ostream& diff) {
    // A missing file counts as empty, so with an empty value both sides are equal.
    const std::string before = old.value_or("");
    const std::vector<DiffPiece> pieces = {{linesOf(before), linesOf(value)}};
    show(name, unifiedDiff(pieces, old ? name : "/dev/null", name + " (written)"), found, diff);
}

}  // namespace instconf
