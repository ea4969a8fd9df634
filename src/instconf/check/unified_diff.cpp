#include "instconf/check/unified_diff.h"

#include <algorithm>

namespace instconf {
namespace {

constexpr std::size_t context = 3;

struct DiffLine {
    char mark;  // ' ', '-' or '+'
    std::string_view text;
};

void appendLine(std::string& out, const DiffLine& line) {
    out += line.mark;
    out.append(line.text);
    if (line.text.empty() || line.text.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// "-5,3": the first line and the count; an empty range is named by the line before it.
std::string range(std::size_t first, std::size_t count) {
    if (count == 0) return std::to_string(first - 1) + ",0";
    return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string unifiedDiff(const std::vector<DiffPiece>& pieces, const std::string& oldName, const std::string& newName) {
    // Changes next to each other show their old lines first, then their new ones.
    std::vector<DiffLine> lines, added;
    for (const DiffPiece& piece : pieces) {
        if (piece.before == piece.after) {
            lines.insert(lines.end(), added.begin(), added.end());
            added.clear();
            for (std::string_view line : piece.before) lines.push_back({' ', line});
            continue;
        }
        for (std::string_view line : piece.before) lines.push_back({'-', line});
        for (std::string_view line : piece.after) added.push_back({'+', line});
    }
    lines.insert(lines.end(), added.begin(), added.end());
    std::string out;
    std::size_t oldLine = 1, newLine = 1;  // of lines[at]
    for (std::size_t at = 0; at < lines.size();) {
        const auto changed = [&](std::size_t i) { return lines[i].mark != ' '; };
        std::size_t first = at;
        while (first < lines.size() && !changed(first)) ++first;
        if (first == lines.size()) break;
        // The hunk runs on while no more than twice the context lies between two changes.
        std::size_t last = first;
        for (std::size_t next = first; next < lines.size() && next <= last + 2 * context + 1; ++next) {
            if (changed(next)) last = next;
        }
        const std::size_t begin = first - std::min(context, first - at);
        const std::size_t end = std::min(lines.size(), last + 1 + context);
        for (std::size_t i = at; i < begin; ++i) ++oldLine, ++newLine;
        std::size_t oldCount = 0, newCount = 0;
        for (std::size_t i = begin; i < end; ++i) {
            oldCount += lines[i].mark != '+';
            newCount += lines[i].mark != '-';
        }
        if (out.empty()) out = "--- " + oldName + "\n+++ " + newName + "\n";
        out += "@@ -" + range(oldLine, oldCount) + " +" + range(newLine, newCount) + " @@\n";
        for (std::size_t i = begin; i < end; ++i) appendLine(out, lines[i]);
        oldLine += oldCount;
        newLine += newCount;
        at = end;
    }
    return out;
}

}  // namespace instconf
