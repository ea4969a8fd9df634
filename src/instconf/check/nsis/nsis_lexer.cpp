/*
 * Cuts NSIS script text into logical lines, and those into tokens. forEachNsisLine joins continued
 * lines first and then passes each through one CommentFilter, which carries an open comment from
 * line to line, so the lines must go through it in order. nextNsisToken works on one such line and
 * moves the caller's view forward. The filter and the tokenizer both ask startsNsisEscape, so they
 * agree on where a quote ends.
 */
#include "instconf/check/nsis/nsis_lexer.h"

#include <algorithm>

#include "instconf/support/characters.h"

namespace instconf {

bool startsNsisEscape(std::string_view text, std::size_t at) {
    // Needs a third byte: "$\" at the very end is no escape, so callers may take three bytes
    // unchecked.
    return at + 2 < text.size() && text[at] == '$' && text[at + 1] == '\\';
}

namespace {

// Takes the "/* */" comments out of logical lines, one after the other: a comment may span
// lines, and a quote ends with its line.
class CommentFilter {
public:
    std::string filter(std::string_view line) {
        std::string kept;
        kept.reserve(line.size());
        char quote = 0;
        bool wordStart = true;
        for (std::size_t at = 0; at < line.size(); ++at) {
            const char c = line[at];
            if (inComment_) {
                if (c == '*' && at + 1 < line.size() && line[at + 1] == '/') {
                    inComment_ = false;
                    kept += ' ';
                    wordStart = true;
                    ++at;
                }
                continue;
            }
            if (quote != 0) {
                if (startsNsisEscape(line, at)) {
                    kept.append(line.substr(at, 3));
                    at += 2;
                    continue;
                }
                if (c == quote) quote = 0;
            } else if (wordStart && (c == ';' || c == '#')) {
                kept.append(line.substr(at));
                break;
            } else if (wordStart && c == '/' && at + 1 < line.size() && line[at + 1] == '*') {
                inComment_ = true;
                ++at;
                continue;
            } else if (wordStart && isQuote(c)) {
                quote = c;
            }
            kept += c;
            wordStart = isBlank(c);
        }
        return kept;
    }

private:
    bool inComment_ = false;
};

}  // namespace

void forEachNsisLine(std::string_view text, const std::function<void(const std::string&)>& take) {
    CommentFilter comments;
    std::string pending;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested after the '\r' is off, so a backslash before "\r\n" continues the line too.
        if (!line.empty() && line.back() == '\\') {
            pending.append(line.substr(0, line.size() - 1));
            continue;
        }
        pending.append(line);
        take(comments.filter(pending));
        pending.clear();
    }
    // The text ended on a continued line, which still counts.
    if (!pending.empty()) take(comments.filter(pending));
}

std::string nextNsisToken(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == ';' || rest.front() == '#') {
        // Emptied, so that a caller looping until rest is empty stops at the comment.
        rest = {};
        return {};
    }
    std::size_t end = 0;
    std::string token;
    if (isQuote(rest.front())) {
        const char quote = rest.front();
        for (end = 1; end < rest.size() && rest[end] != quote; ++end) {
            if (startsNsisEscape(rest, end)) {
                token += rest.substr(end, 3);
                end += 2;
                continue;
            }
            token += rest[end];
        }
        // An unclosed quote runs to the end of the line, where end + 1 would pass the size. After
        // a closed one the next token needs no blank: "a"b gives a, then b.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return token;
    }
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    token = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    return token;
}

}  // namespace instconf
