/*
 * Runs instconf once and judges the outcome by two things: whether the run ended, and whether the
 * file then holds exactly the expected bytes. The file is read before and after the run, so that
 * an untouched file can be told from one with wrong bytes. Both conditions met give a detail line
 * and true; otherwise an error is reported, followed on a mismatch by notes on possible causes.
 */
#include "instconf/check/run_report.h"

#include <algorithm>
#include <optional>

#include "instconf/check/expected_content.h"
#include "instconf/check/instconf_run.h"
#include "instconf/check/write_obstacles.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

std::string bytes(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// How the file's content after the run stands to the expected one and to the one before.
std::string difference(const std::optional<std::string>& before, const std::optional<std::string>& after,
                       const std::string& expected) {
    if (!after) return "there is no file there to read back (a pipe or a device is not read), or it cannot be read";
    if (before && *after == *before) return "the file is as it was";
    // The caller has already ruled out equal contents, so a first difference exists. Where one
    // content is the start of the other, it is the shorter length: "abc" read back against "abcd"
    // expected gives byte 3, counted from 0.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(after->begin(), after->end(), expected.begin(), expected.end()).first - after->begin());
    return "the file differs from what was expected from byte " + std::to_string(at) + " on: it holds " +
           bytes(after->size()) + ", " + bytes(expected.size()) + " were expected";
}

}  // namespace

bool reportRun(const ArgumentList& instconfArguments, const WideString& path, const std::string& expected,
               const RewritePlan& plan, Findings& found) {
    const std::string name = encodeText(path);
    // This read has to come before the run. If it fails the run still goes on, but the report can
    // then not say that the file is as it was.
    const std::optional<std::string> before = readWholeFile(path);
    const InstconfRun run = runInstconfBeside(instconfArguments);
    const std::optional<std::string> after = readWholeFile(path);
    if (run.ended && after && *after == expected) {
        found.detail(name + ": instconf ran, and the file holds exactly what was expected (" + bytes(expected.size()) +
                     ")");
        return true;
    }
    // The right bytes alone are not enough: a run that did not end is an error even so, with
    // run.failure as the reason.
    if (!run.ended && after && *after == expected) {
        found.error(FindingCode::runDiffers, name, 0,
                    "the file holds what was expected (" + bytes(expected.size()) + "), but instconf did not finish: " +
                        run.failure);
        return false;
    }
    found.error(FindingCode::runDiffers, name, 0,
                std::string("instconf ") + (run.ended ? "ran" : "did not run as meant") + ", but " +
                    difference(before, after, expected));
    if (!run.ended) found.note(FindingCode::runDiffers, name, 0, run.failure);
    std::vector<std::string> obstacles = writeObstacles(path, expected.size());
    // The refusal goes in front, so its note comes before those on the obstacles found at the
    // path.
    if (plan.method == RewriteMethod::refused) obstacles.insert(obstacles.begin(), "instconf refuses it: " + plan.reason);
    for (const std::string& obstacle : obstacles) found.note(FindingCode::runDiffers, name, 0, obstacle);
    // Only for a run that ended, as the note with run.failure already explains the other case.
    if (run.ended && obstacles.empty()) {
        found.note(FindingCode::runDiffers, name, 0,
                   "the system names no cause: another program may have changed the file, or filled the disk, as "
                   "instconf ran");
    }
    return false;
}

}  // namespace instconf
