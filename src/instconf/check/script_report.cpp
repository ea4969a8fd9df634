#include "instconf/check/script_report.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "instconf/check/near_misses.h"
#include "instconf/check/nsis_context.h"
#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/file_replacement.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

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

// "PRODUCT_DISPLAY_NAME_VALUE 2, PRODUCT_VERSION_VALUE 1" for those that occur, or "none".
std::string counted(std::string_view text) {
    std::string list;
    for (const ProductPlaceholder& pair : productPlaceholders) {
        const std::size_t count = occurrences(text, pair.placeholder);
        if (count == 0) continue;
        list += (list.empty() ? "" : ", ") + std::string(pair.placeholder) + " " + std::to_string(count);
    }
    return list.empty() ? "none" : list;
}

// Each near miss: the placeholder it probably stands for and, for one in another letter
// case, a notice only, as a comment may mention a placeholder on purpose. True when a
// near miss would stay in the filled script.
bool reportNearMisses(const std::string& name, std::string_view script, std::ostream& out) {
    bool stays = false;
    for (const NearMiss& miss : nearMisses(script)) {
        out << name << ":" << miss.line << ": " << miss.word;
        if (miss.count > 1) out << " (" << miss.count << " times)";
        if (miss.otherCase) {
            out << " is left as it is: placeholders are filled in upper case only";
            if (!miss.meant.empty()) out << " (" << miss.meant << ")";
            out << "\n";
            continue;
        }
        stays = true;
        out << " is none of the five placeholders, and instconf leaves it";
        if (miss.meant.empty()) {
            out << ": they are " << placeholderList() << "\n";
        } else {
            out << "; did you mean " << miss.meant << "?\n";
        }
    }
    return stays;
}

// Each value that makensis would not read as its text where its placeholder lands, once
// per placeholder and problem, at the first line where it happens. True when there is one.
bool reportNsisValues(const std::string& name, std::string_view script, const std::vector<Replacement>& replacements,
                      std::ostream& out) {
    struct Occurrence {
        std::size_t offset;
        std::size_t replacement;
    };
    std::vector<Occurrence> occurrences;
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        const std::string& placeholder = replacements[r].placeholder;
        if (replacements[r].value.empty()) continue;
        for (std::size_t at = script.find(placeholder); at != std::string_view::npos;
             at = script.find(placeholder, at + placeholder.size())) {
            occurrences.push_back({at, r});
        }
    }
    std::sort(occurrences.begin(), occurrences.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.offset < b.offset; });
    std::vector<std::size_t> offsets;
    for (const Occurrence& occurrence : occurrences) offsets.push_back(occurrence.offset);
    const std::vector<NsisPlace> places = nsisPlaces(script, offsets);

    std::vector<std::string> told;  // placeholder and problem, each told once
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const Replacement& replacement = replacements[occurrences[i].replacement];
        for (const std::string& problem : nsisValueProblems(replacement.value, places[i])) {
            const std::string key = replacement.placeholder + problem;
            if (std::find(told.begin(), told.end(), key) != told.end()) continue;
            told.push_back(key);
            out << name << ":" << places[i].line << ": " << replacement.placeholder << " ("
                << (places[i].quote != 0 ? "in a quoted string" : "outside quotes") << "): " << problem << "\n";
        }
    }
    return !told.empty();
}

bool readWhole(InputFile& file, std::string& bytes) {
    char piece[1 << 16];
    for (std::ptrdiff_t count; (count = file.read(piece, sizeof piece)) != 0;) {
        if (count < 0) return false;
        bytes.append(piece, static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace

bool beginsAsUtf16(std::string_view bytes) {
    return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

bool beginsAsUtf16(const WideString& path) {
    InputFile file(path);
    char start[2] = {};
    return file.isOpen() && file.isRegularFile() && file.read(start, 2) == 2 && beginsAsUtf16({start, 2});
}

ScriptOutcome reportScript(const WideString& path, const InstallerConfig* config, std::ostream& out) {
    const std::string name = encodeText(path);
    InputFile file(path);
    if (!isFileReadable(path) || !file.isOpen()) {
        out << name << ": cannot be read: " << file.errorText() << "\n";
        return ScriptOutcome::leftUndone;
    }
    if (!file.isRegularFile()) {
        out << name << ": not a regular file: instconf rewrites only files on disk\n";
        return ScriptOutcome::leftUndone;
    }
    std::string script;
    if (!readWhole(file, script)) {
        out << name << ": cannot be read: " << file.errorText() << "\n";
        return ScriptOutcome::leftUndone;
    }
    ScriptOutcome outcome = ScriptOutcome::filled;
    if (beginsAsUtf16(script)) {
        out << name << ": looks like UTF-16: instconf reads the script as UTF-8 and finds no placeholder in it\n";
        outcome = ScriptOutcome::leftUndone;
    }
    const std::string found = counted(script);
    out << name << ": placeholders found: " << found << "\n";
    if (reportNearMisses(name, script, out)) outcome = ScriptOutcome::leftUndone;

    const RewritePlan plan = planRewrite(path);
    if (plan.method == RewriteMethod::refused) {
        out << name << ": cannot be rewritten: " << plan.reason << "\n";
        return ScriptOutcome::leftUndone;
    }
    if (plan.method == RewriteMethod::inPlace) {
        out << name << ": would be overwritten in place, not replaced by a new file: " << plan.reason << "\n";
    }
    if (config == nullptr) {
        out << name << ": would not be touched: the document is not used\n";
        return ScriptOutcome::leftUndone;
    }
    if (found == "none") {
        out << name << ": none of the five placeholders occurs in it: instconf would leave it as it is\n";
        return outcome == ScriptOutcome::filled ? ScriptOutcome::nothingToFill : outcome;
    }

    const std::vector<Replacement> replacements = productReplacements(*config);
    StringSink filled;
    PlaceholderStream stream(replacements, filled, 1 << 16);
    stream.write(script);
    stream.finish();
    const std::string remaining = counted(filled.text);
    if (remaining == "none") {
        out << name << ": no placeholder would remain after the fill\n";
    } else {
        out << name << ": would remain after the fill: " << remaining << "\n";
        outcome = ScriptOutcome::leftUndone;
    }
    if (looksLikeNsisScript(name) && reportNsisValues(name, script, replacements, out) &&
        outcome == ScriptOutcome::filled) {
        outcome = ScriptOutcome::breaksBuild;
    }
    return outcome;
}

}  // namespace instconf
