#include "instconf/check/script_report.h"

#include <string>
#include <string_view>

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

bool reportScript(const WideString& path, const InstallerConfig* config, std::ostream& out) {
    const std::string name = encodeText(path);
    InputFile file(path);
    if (!isFileReadable(path) || !file.isOpen()) {
        out << name << ": cannot be read: " << file.errorText() << "\n";
        return false;
    }
    if (!file.isRegularFile()) {
        out << name << ": not a regular file: instconf rewrites only files on disk\n";
        return false;
    }
    std::string script;
    if (!readWhole(file, script)) {
        out << name << ": cannot be read: " << file.errorText() << "\n";
        return false;
    }
    bool whole = true;
    if (beginsAsUtf16(script)) {
        out << name << ": looks like UTF-16: instconf reads the script as UTF-8 and finds no placeholder in it\n";
        whole = false;
    }
    out << name << ": placeholders found: " << counted(script) << "\n";

    const RewritePlan plan = planRewrite(path);
    if (plan.method == RewriteMethod::refused) {
        out << name << ": cannot be rewritten: " << plan.reason << "\n";
        return false;
    }
    if (plan.method == RewriteMethod::inPlace) {
        out << name << ": would be overwritten in place, not replaced by a new file: " << plan.reason << "\n";
    }
    if (config == nullptr) {
        out << name << ": would not be touched: the document is not used\n";
        return false;
    }

    StringSink filled;
    PlaceholderStream stream(productReplacements(*config), filled, 1 << 16);
    stream.write(script);
    stream.finish();
    const std::string remaining = counted(filled.text);
    if (remaining == "none") {
        out << name << ": no placeholder would remain after the fill\n";
    } else {
        out << name << ": would remain after the fill: " << remaining << "\n";
        whole = false;
    }
    return whole;
}

}  // namespace instconf
