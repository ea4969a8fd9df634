/*
 * Loads the configuration document and turns what stops the load into findings. reportDocument
 * first makes sure that the file can be read, lets config parse it, then maps each failing outcome
 * of the load report to an error and a false answer. Small helpers add where a relative path was
 * looked for, or that the bytes may be UTF-16. Two quieter functions load or test a path and only
 * answer true or false.
 */
#include "instconf/check/document_report.h"

#include <filesystem>

#include "instconf/check/script_report.h"
#include "instconf/check/setting_report.h"
#include "instconf/check/suggestion.h"
#include "instconf/config/config_views.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

bool isAbsolute(const WideString& path) {
    const auto isSeparator = [](char16_t unit) { return unit == u'/' || unit == u'\\'; };
    if (!path.empty() && isSeparator(path[0])) return true;
    // The unit before the colon is not examined; "C:x" has no separator after the colon and counts
    // as relative.
    return path.size() >= 3 && path[1] == u':' && isSeparator(path[2]);  // C:\ on Windows
}

std::string unreadable(const WideString& path, const std::string& reason) {
    return "cannot be read: " + reason + whereRelative(path);
}

// A document saved as UTF-16 without a byte-order mark or an XML declaration fails as XML
// in ways that do not say so; one that was read as UTF-16 needs no such hint.
std::string utf16Hint(const WideString& path, const LoadReport& report) {
    // Both must hold for the hint: the load took the bytes as UTF-8, and unmarkedUtf16 answers
    // with another encoding.
    if (report.encoding != TextEncoding::utf8 || unmarkedUtf16(path) == TextEncoding::utf8) return "";
    return " (the file looks like UTF-16 without a byte-order mark or an XML declaration; instconf reads the "
           "document as UTF-8)";
}

// How the document was read, when it is not plain UTF-8.
void reportEncoding(const std::string& name, const LoadReport& report, Findings& found) {
    switch (report.encoding) {
        case TextEncoding::utf8:
            break;
        case TextEncoding::utf16le:
        case TextEncoding::utf16be:
            found.note(FindingCode::documentEncoding, name, 0, std::string("read as ") + encodingName(report.encoding));
            break;
        case TextEncoding::latin1:
        case TextEncoding::windows1252:
            found.note(FindingCode::documentEncoding, name, 0,
                       std::string("read as ") + encodingName(report.encoding) +
                           ", as its declaration says: it is not valid UTF-8");
            break;
    }
}

}  // namespace

std::string whereRelative(const WideString& path) {
    std::error_code error;
    // With the error argument, current_path reports a failure through error instead of throwing,
    // so a lost working directory only drops the hint.
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (isAbsolute(path) || error) return {};
    return " (a relative path, looked for in " + directory.u8string() + ")";
}

// The document as instconf loads it: true when instconf would go on from there.
bool reportDocument(const ServedDocument& document, InstallerConfig& config, Findings& found) {
    const WideString& path = document.path();
    const std::string name = encodeText(path);
    // Comes before the first finding, so that within a severity ordered() ranks the document ahead
    // of files named later.
    found.file(name);
    if (!document.failure().empty()) {
        found.error(FindingCode::documentUnreadable, name, 0, unreadable(path, document.failure()));
        return false;
    }
    // A copied document skips this test of the original path.
    if (!document.isCopied() && !isFileReadablePastHolders(path)) {
        found.error(FindingCode::documentUnreadable, name, 0, unreadable(path, whyNotReadable(path)));
        return false;
    }
    // Loads from the path that serve() gives, while the findings keep naming document.path().
    config.load(document.serve().path());
    const LoadReport& report = config.loadReport();
    reportEncoding(name, report, found);
    switch (report.outcome) {
        case LoadReport::Outcome::loaded:
            break;
        case LoadReport::Outcome::notTried:
        case LoadReport::Outcome::unreadable:
            found.error(FindingCode::documentUnreadable, name, 0, unreadable(path, report.reason));
            return false;
        case LoadReport::Outcome::empty:
            found.error(FindingCode::documentEmpty, name, 0, "the file is empty");
            return false;
        case LoadReport::Outcome::malformed:
            // Goes through add because error() would set the column to 0.
            found.add({Severity::error, FindingCode::documentMalformed, name, report.line, report.column,
                       "not well-formed XML: " + report.reason + utf16Hint(path, report), ""});
            return false;
        // For this outcome reason carries the name of the element found, empty for none: "setup"
        // gives: the top-level element is "setup", not "installer".
        case LoadReport::Outcome::noInstaller:
            found.error(FindingCode::noInstallerElement, name, 0,
                        "the top-level element is " +
                            (report.reason.empty() ? std::string("missing") : "\"" + report.reason + "\"") +
                            ", not \"installer\"" +
                            (differsInCaseOnly(report.reason, "installer") ? " (names are case-sensitive)" : "") +
                            utf16Hint(path, report));
            return false;
    }
    // An error, yet the answer stays true: the document did load, and the caller can go on to
    // check the rest.
    if (ConfigViews::component(config, appConfigComponent) == nullptr) {
        const ConfigElement* root = ConfigViews::root(config);
        found.error(FindingCode::noAppComponent, name, root != nullptr ? ConfigViews::line(config, *root) : 0,
                    "no element \"component\" with cid=\"" + encodeText(appConfigComponent) +
                        "\" under \"installer\" (names and ids are case-sensitive)" + componentHint(config));
    }
    return true;
}

bool loadInstallerDocument(const WideString& path, InstallerConfig& config) {
    // The order matters: && stops at the first test that fails, so load is tried only on a
    // readable regular file, and config is otherwise left as it was.
    return isRegularFileAt(path) && isFileReadable(path) && config.load(path);
}

bool isInstallerDocument(const WideString& path) {
    InstallerConfig config;
    return loadInstallerDocument(path, config);
}

}  // namespace instconf
