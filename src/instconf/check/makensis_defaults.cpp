/*
 * Learns what makensis builds by default by running it with -HDRINFO and picking three symbols out
 * of the list it prints. askMakensisDefaults runs it, makensisDefaultsFrom parses the output, and
 * describeDefaults puts the result in words. What is not found keeps the initial value from
 * MakensisDefaults.
 */
#include "instconf/check/makensis_defaults.h"

#include <cstdlib>

#include "instconf/check/makensis.h"

namespace instconf {

MakensisDefaults makensisDefaultsFrom(std::string_view headerInfo) {
    MakensisDefaults defaults;
    constexpr std::string_view listStart = "Defined symbols: ";
    const std::size_t start = headerInfo.find(listStart);
    if (start == std::string_view::npos) return defaults;
    std::string_view list = headerInfo.substr(start + listStart.size());
    // The list ends with its line, so later output cannot be taken for symbols.
    list = list.substr(0, list.find_first_of("\r\n"));
    defaults.asked = true;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view symbol = list.substr(0, comma);
        // The rest after the comma is next; without a comma it becomes empty, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const std::size_t equals = symbol.find('=');
        const std::string_view name = symbol.substr(0, equals);
        // A symbol without "=" needs its own case: npos + 1 is 0, which would make the whole
        // symbol its value.
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : symbol.substr(equals + 1);
        if (name == "NSIS_UNICODE") {
            defaults.unicode = true;
        } else if (name == "NSIS_VERSION") {
            defaults.version = std::string(value);
        } else if (name == "NSIS_MAX_STRLEN") {
            // A length of any other form is not one that makensis was built with: keep NSIS's own.
            const std::string digits(value);
            char* end = nullptr;
            const unsigned long long length = std::strtoull(digits.c_str(), &end, 10);
            // "8192" passes; "8192x" stops before its end, and a number too large for strtoull
            // comes back as its maximum, above the limit. Refusing 0 also keeps the subtraction in
            // describeDefaults from wrapping.
            if (!digits.empty() && *end == '\0' && length > 0 && length <= 1u << 20) defaults.maxStringLength = length;
        }
    }
    return defaults;
}

MakensisDefaults askMakensisDefaults() {
    const MakensisRun run = runMakensis({"-HDRINFO"}, {}, {});
    // The exit status is not looked at: output without the list leaves asked false anyway.
    return run.ran ? makensisDefaultsFrom(run.output) : MakensisDefaults{};
}

std::string describeDefaults(const MakensisDefaults& defaults) {
    const std::string strings = ", strings of up to " + std::to_string(defaults.maxStringLength - 1) + " characters";
    if (!defaults.asked) {
        return "assumed NSIS's own defaults, an ANSI installer unless the script says Unicode true" + strings;
    }
    return "makensis " + (defaults.version.empty() ? std::string() : defaults.version + " ") + "builds " +
           (defaults.unicode ? "Unicode" : "ANSI") + " by default" + strings;
}

}  // namespace instconf
