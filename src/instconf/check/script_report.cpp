#include "instconf/check/script_report.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "instconf/check/expected_content.h"
#include "instconf/check/near_misses.h"
#include "instconf/check/nsis/nsis_context.h"
#include "instconf/check/nsis/nsis_values.h"
#include "instconf/check/nsis/nsis_landings.h"
#include "instconf/check/nsis/nsis_source.h"
#include "instconf/check/write_obstacles.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

std::size_t occurrences(std::string_view text, std::string_view placeholder) {
    std::size_t count = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, at + placeholder.size())) {
        ++count;
    }
    return count;
}

std::string placeholderList() {
    std::string list;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        list += (list.empty() ? "" : ", ") + std::string(pair.placeholder);
    }
    return list;
}

// "PRODUCT_DISPLAY_NAME_VALUE 2, PRODUCT_VERSION_VALUE 1" for those that occur; empty for none.
// The line, counted from 1, of the byte at offset.
std::size_t lineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// "PRODUCT_DISPLAY_NAME_VALUE 2, PRODUCT_VERSION_VALUE 1" for those that occur; empty for none.
std::string counted(std::string_view text) {
    std::string list;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const std::size_t count = occurrences(text, pair.placeholder);
        if (count == 0) continue;
        list += (list.empty() ? "" : ", ") + std::string(pair.placeholder) + " " + std::to_string(count);
    }
    return list;
}

// True when a word of the script, at any of its occurrences, stands where makensis reads
// it as part of a value (a !define, a command's argument), not in a comment.
bool landsInNsis(std::string_view script, const std::string& word) {
    std::vector<std::size_t> offsets;
    const auto isWordByte = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t at = script.find(word); at != std::string_view::npos; at = script.find(word, at + word.size())) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !isWordByte(script[at - 1])) && (end == script.size() || !isWordByte(script[end]))) {
            offsets.push_back(at);
        }
    }
    for (const NsisPlace& place : nsisPlaces(script, offsets)) {
        if (!place.comment) return true;
    }
    return false;
}

// Each near miss: the placeholder it probably stands for. One in another letter case is a
// note where a comment holds it, as a comment may mention a placeholder on purpose, and an
// error where makensis reads it in an NSIS script. True when a near miss would stay in the
// filled script where it counts.
bool reportNearMisses(const std::string& name, std::string_view script, std::string_view included, bool nsis,
                      Findings& found) {
    bool stays = false;
    for (const NearMiss& miss : nearMisses(script, included)) {
        const std::string word = miss.word + (miss.count > 1 ? " (" + std::to_string(miss.count) + " times)" : "");
        if (miss.otherCase) {
            const std::string message = word + " is left as it is: placeholders are filled in upper case only";
            if (nsis && !miss.meant.empty() && landsInNsis(script, miss.word)) {
                found.error(FindingCode::otherCase, name, miss.line,
                            message + ", and makensis reads it here as a value", "write " + miss.meant);
                stays = true;
            } else {
                found.note(FindingCode::otherCase, name, miss.line,
                           message + (miss.meant.empty() ? "" : " (" + miss.meant + ")"));
            }
            continue;
        }
        if (miss.guess) {
            found.note(FindingCode::nearMiss, name, miss.line,
                       word + " is left as it is; a notice, as it may be the script's own word",
                       "did you mean " + miss.meant + "?");
            continue;
        }
        stays = true;
        if (miss.meant.empty()) {
            found.error(FindingCode::nearMiss, name, miss.line,
                        word + " is none of the five placeholders, and instconf leaves it: they are " +
                            placeholderList());
        } else {
            found.error(FindingCode::nearMiss, name, miss.line,
                        word + " is none of the five placeholders, and instconf leaves it",
                        "did you mean " + miss.meant + "?");
        }
    }
    return stays;
}

// True when a placeholder that occurs in text gets a value with a byte beyond ASCII.
bool landsBeyondAscii(std::string_view text, const std::vector<Replacement>& values) {
    for (const Replacement& value : values) {
        const bool beyond = std::any_of(value.value.begin(), value.value.end(),
                                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (beyond && text.find(value.placeholder) != std::string_view::npos) return true;
    }
    return false;
}

// How much of the start of a file tells whether it looks like UTF-16.
constexpr std::size_t unmarkedSample = 1024;

// The script's text in UTF-8, for finding and showing placeholders: its own bytes, or its
// UTF-16 decoded, in which the ASCII placeholders occur exactly where instconf matches them.
std::string readable(std::string_view script, TextEncoding encoding) {
    if (!isUtf16(encoding)) return std::string(script);
    return encodeText(decodeUtf16(script, byteOrder(encoding)));
}

}  // namespace

// Text in UTF-16 that is mostly ASCII has a zero byte in most of its units, nearly all on the
// same side; bytes of UTF-8 or of a legacy encoding have none.
TextEncoding unmarkedUtf16(std::string_view bytes) {
    const std::size_t units = std::min(bytes.size(), unmarkedSample) / 2;
    if (byteOrderMarkEncoding(bytes) != TextEncoding::utf8 || units < 4) return TextEncoding::utf8;
    std::size_t zerosFirst = 0, zerosSecond = 0;
    for (std::size_t i = 0; i < units; ++i) {
        zerosFirst += bytes[2 * i] == '\0';
        zerosSecond += bytes[2 * i + 1] == '\0';
    }
    if (8 * zerosFirst < units && 2 * zerosSecond >= units) return TextEncoding::utf16le;
    if (8 * zerosSecond < units && 2 * zerosFirst >= units) return TextEncoding::utf16be;
    return TextEncoding::utf8;
}

TextEncoding unmarkedUtf16(const WideString& path) {
    InputFile file(path);
    char start[unmarkedSample];
    if (!file.isOpen() || !file.isRegularFile()) return TextEncoding::utf8;
    const std::ptrdiff_t count = file.read(start, sizeof start);
    return count > 0 ? unmarkedUtf16(std::string_view(start, static_cast<std::size_t>(count))) : TextEncoding::utf8;
}

namespace {

ScriptOutcome judgeScript(const WideString& path, const InstallerConfig* config, const ScriptBuild& build,
                          Findings& found, std::vector<bool>& used, TextEncoding& filledAs) {
    const std::string name = encodeText(path);
    if (!isFileReadablePastHolders(path)) {
        found.error(FindingCode::scriptUnreadable, name, 0, "cannot be read: " + whyNotReadable(path));
        return ScriptOutcome::leftUndone;
    }
    // Asked before the script is opened: a pipe's waiting writer would lose what it wrote.
    const RewritePlan plan = planRewrite(path, TargetOpen::rewrite);
    if (plan.method == RewriteMethod::refused) {
        found.error(FindingCode::scriptNotRewritable, name, 0, "cannot be rewritten: " + plan.reason);
        for (const std::string& obstacle : writeObstacles(path, 0)) found.note(FindingCode::scriptNotRewritable, name, 0, obstacle);
        return ScriptOutcome::leftUndone;
    }
    InputFile file(path);
    if (!file.isOpen()) {
        found.error(FindingCode::scriptUnreadable, name, 0, "cannot be read: " + file.errorText());
        return ScriptOutcome::leftUndone;
    }
    if (!file.isRegularFile()) {
        found.error(FindingCode::scriptUnreadable, name, 0, "not a regular file: instconf rewrites only files on disk");
        return ScriptOutcome::leftUndone;
    }
    std::string script;
    if (!readToTheEnd(file, [&](std::string_view piece) { script += piece; })) {
        found.error(FindingCode::scriptUnreadable, name, 0, "cannot be read: " + file.errorText());
        return ScriptOutcome::leftUndone;
    }
    ScriptOutcome outcome = ScriptOutcome::filled;
    const TextEncoding encoding = byteOrderMarkEncoding(script);
    filledAs = encoding;
    TextEncoding shown = encoding;  // how the user reads the script
    if (encoding != TextEncoding::utf8) {
        found.detail(name + ": " + encodingName(encoding) + ", as its byte-order mark says: filled in that encoding");
    } else if ((shown = unmarkedUtf16(script)) != TextEncoding::utf8) {
        found.error(FindingCode::scriptUnmarkedUtf16, name, 0,
                    std::string("looks like ") + encodingName(shown) +
                        " without a byte-order mark: instconf reads the script as bytes and fills no placeholder in it",
                    "save it with a byte-order mark, or as UTF-8");
        outcome = ScriptOutcome::leftUndone;
    }
    // Near misses and NSIS quoting are judged on the text as the user reads it.
    const std::string text = readable(script, shown);
    const std::string placeholders = counted(text);
    for (std::size_t i = 0; i < used.size(); ++i) {
        used[i] = text.find(productPlaceholders[i].placeholder) != std::string::npos;
    }
    found.detail(name + ": placeholders found: " + (placeholders.empty() ? "none" : placeholders));
    const bool nsis = looksLikeNsisScript(name);
    std::string included;
    try {
        if (nsis) included = includedText(text, path, build.makensis);
    } catch (const std::exception& error) {
        found.note(FindingCode::notJudged, name, 0, std::string("its includes cannot be read: ") + error.what());
    }
    if (reportNearMisses(name, text, included, nsis, found)) outcome = ScriptOutcome::leftUndone;

    if (plan.method == RewriteMethod::inPlace) {
        found.note(FindingCode::writtenInPlace, name, 0,
                   "would be overwritten in place, not replaced by a new file: " + plan.reason);
    }
    if (config == nullptr) {
        found.detail(name + ": would not be touched: the document is not used");
        return ScriptOutcome::leftUndone;
    }
    if (placeholders.empty()) {
        found.error(FindingCode::noPlaceholder, name, 0,
                    "none of the five placeholders occurs in it: instconf would leave it as it is");
        return outcome == ScriptOutcome::filled ? ScriptOutcome::nothingToFill : outcome;
    }

    bool remains = false;
    {  // the filled script is not held while its NSIS is judged
        const std::string filledScript = filled(script, productReplacements(*config, encoding), codeUnitSize(encoding));
        for (const std::string& obstacle : writeObstacles(path, filledScript.size())) {
            found.error(FindingCode::scriptNotRewritable, name, 0, "cannot be rewritten: " + obstacle);
            outcome = ScriptOutcome::leftUndone;
        }
        const std::string filledText = readable(filledScript, shown);
        for (const ProductPlaceholder& pair : productPlaceholders) {
            const std::size_t count = occurrences(filledText, pair.placeholder);
            if (count == 0) continue;
            // Where the user finds it: in the script as it is, unless only a value brings it in.
            const std::size_t inScript = text.find(pair.placeholder);
            const std::size_t line = inScript != std::string::npos ? lineAt(text, inScript)
                                                                   : lineAt(filledText, filledText.find(pair.placeholder));
            found.error(FindingCode::placeholderRemains, name, line,
                        "would remain after the fill: " + std::string(pair.placeholder) +
                            (count == 1 ? "" : ", " + std::to_string(count) + " times"));
            remains = true;
        }
    }
    if (!remains) {
        found.detail(name + ": no placeholder would remain after the fill");
    } else {
        outcome = ScriptOutcome::leftUndone;
    }
    if (!nsis) return outcome;
    const std::vector<Replacement> values = productReplacements(*config);
    if (encoding == TextEncoding::utf8 && !isValidUtf8(script) && landsBeyondAscii(text, values)) {
        found.error(FindingCode::scriptEncoding, name, 0,
                    "neither UTF-8 nor UTF-16, and values beyond ASCII would land among its bytes, which makensis reads "
                    "in another encoding",
                    "save the script as UTF-8 with a byte-order mark or as UTF-16");
        if (outcome == ScriptOutcome::filled) outcome = ScriptOutcome::breaksBuild;
    }
    std::optional<NsisIncluder> includer;
    if (build.includer) {
        std::string includerText, why;
        if (!readNsisFile(*build.includer, includerText, why)) {
            found.error(FindingCode::scriptUnreadable, encodeText(*build.includer), 0, "cannot be read: " + why);
            return ScriptOutcome::leftUndone;
        }
        includer = NsisIncluder{*build.includer, std::move(includerText)};
    }
    NsisVerdict verdict;
    try {
        verdict = reportNsisValues(name, path, text, values, build.makensis, includer, found);
    } catch (const std::exception& error) {  // memory, a name the system cannot take: a finding, and a verdict
        found.error(FindingCode::notJudged, name, 0,
                    std::string("cannot be judged where makensis reads it: ") + error.what());
        verdict.breaksBuild = true;
    }
    if (verdict.leftUndone) outcome = ScriptOutcome::leftUndone;
    if (verdict.breaksBuild && outcome == ScriptOutcome::filled) outcome = ScriptOutcome::breaksBuild;
    return outcome;
}

}  // namespace

ScriptReport reportScript(const WideString& path, const InstallerConfig* config, const ScriptBuild& build,
                          Findings& found) {
    ScriptReport report{ScriptOutcome::leftUndone, std::vector<bool>(std::size(productPlaceholders), true)};
    report.outcome = judgeScript(path, config, build, found, report.used, report.encoding);
    return report;
}

}  // namespace instconf
