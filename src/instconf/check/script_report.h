#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "instconf/check/findings.h"
#include "instconf/check/nsis/nsis_landings.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class InstallerConfig;

// The UTF-16 that the bytes, or the start of the file at path, look like without a
// byte-order mark (instconf does not read them so), or TextEncoding::utf8.
TextEncoding unmarkedUtf16(std::string_view bytes);
TextEncoding unmarkedUtf16(const WideString& path);

// What the script of "-nsconfig" would become, worst first.
enum class ScriptOutcome {
    leftUndone,     // a placeholder would remain, a near miss stays, or the script is not filled at all
    nothingToFill,  // none of the five placeholders occurs in it
    breaksBuild,    // filled, but a value lands where makensis reads it otherwise
    filled,         // filled completely
};

struct ScriptReport {
    ScriptOutcome outcome;
    // For each of the five placeholders in order: whether it occurs in the script, so that
    // its value lands there (all true when the script could not be read).
    std::vector<bool> used;
    TextEncoding encoding = TextEncoding::utf8;  // the one instconf fills it in
};

// How an NSIS script is built: makensis's options, and the script that includes it, if any.
struct ScriptBuild {
    NsisBuild makensis;
    std::optional<WideString> includer;
};

// Reports on the script at path what "-nsconfig" would do with it, given the loaded
// document (null when instconf would stop before the script): whether it can be read and
// rewritten, and how (a pipe is never opened), how often each placeholder occurs, the words
// that look like one but are none, which would remain after the fill and, in an NSIS
// script, the values that makensis would not read as their text where they land.
ScriptReport reportScript(const WideString& path, const InstallerConfig* config, const ScriptBuild& build,
                          Findings& found);

}  // namespace instconf
