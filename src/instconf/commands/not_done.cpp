/*
 * Turns a path the system would misread, or a load that gave no document, into the CommandResult
 * that a command returns, its reason worded for the user.
 */
#include "instconf/commands/not_done.h"

#include "instconf/support/input_file.h"

namespace instconf {

namespace {

// What report.reason holds depends on the outcome: the cause for unreadable and malformed, the
// element's name for noInstaller, where "setup" gives: top-level element is "setup", not
// "installer".
std::string whyNotLoaded(const LoadReport& report) {
    switch (report.outcome) {
        case LoadReport::Outcome::loaded: return {};
        case LoadReport::Outcome::notTried: return "the document was not read";
        case LoadReport::Outcome::unreadable: return "the document cannot be read: " + report.reason;
        case LoadReport::Outcome::empty: return "the document is empty";
        case LoadReport::Outcome::malformed:
            return "the document is not well-formed XML at line " + std::to_string(report.line) + ", column " +
                   std::to_string(report.column) + ": " + report.reason;
        case LoadReport::Outcome::noInstaller:
            return "the document's top-level element is " +
                   (report.reason.empty() ? std::string("missing") : "\"" + report.reason + "\"") +
                   ", not \"installer\"";
    }
    return {};
}

}  // namespace

std::optional<CommandResult> notASystemPath(std::initializer_list<NamedPath> paths) {
    for (const NamedPath& named : paths) {
        if (const char* why = whyNotASystemPath(named.path)) {
            return notDone(CommandResult::Fault::arguments, std::string(named.what) + " " + why);
        }
    }
    return std::nullopt;
}

CommandResult notLoaded(const LoadReport& report) {
    // Memory that ran out also arrives as unreadable, and only the reason's exact text tells it
    // apart: with any word added there, it would count as a document fault.
    if (report.outcome == LoadReport::Outcome::unreadable && report.reason == LoadReport::noMemory) {
        return notDone(CommandResult::Fault::memory, LoadReport::noMemory);
    }
    return notDone(CommandResult::Fault::document, whyNotLoaded(report));
}

}  // namespace instconf
