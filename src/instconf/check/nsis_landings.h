#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/check/nsis_context.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// Where a placeholder's value ends up once makensis has resolved the script's !define,
// !include and !if: the line of the resolved script, and its place there.
struct NsisLanding {
    std::size_t placeholder;  // its position in productPlaceholders
    NsisPlace place;
    std::string line;  // the resolved line, each landed placeholder marked (see landingMarker)
};

struct NsisLandings {
    bool byMakensis = false;  // makensis resolved the script; else the checker followed it
    std::vector<NsisLanding> landings;
};

// The text that stands for placeholder i in a resolved line: letters and digits only, so
// that makensis passes it through as it is.
std::string landingMarker(std::size_t placeholder);

// The landings of the placeholders whose filled[i] is true in the script at scriptPath
// (text: its bytes): makensis -SAFEPPO resolves a copy filled with markers where makensis
// is on the PATH (an !error of the script itself only warns there, as the build's own -D
// options are not known); elsewhere, or when it stops, !define (and defines built from
// defines), !undef and !include are followed here, every branch of an !if taken.
NsisLandings nsisLandings(std::string_view text, const std::vector<bool>& filled, const WideString& scriptPath);

// The whole argument of line (tokens split as makensis splits them, quotes taken off) that
// holds offset, or "".
std::string argumentAt(std::string_view line, std::size_t offset);

}  // namespace instconf
