/*
 * Builds and recognises the names of temporary files: a fixed prefix, eight hexadecimal digits and
 * a fixed suffix. The builder and the check share these constants, so a change to the form must
 * keep both in step.
 */
#include "instconf/support/temporary_name.h"

#include <atomic>
#include <chrono>
#include <random>

namespace instconf {
namespace {

constexpr char16_t prefix[] = u".instconf-";
constexpr char16_t suffix[] = u".tmp";
// The terminating zero is not counted: 10 units here and 4 for the suffix, so a whole name has 22.
constexpr std::size_t prefixLength = sizeof prefix / sizeof prefix[0] - 1;
constexpr std::size_t suffixLength = sizeof suffix / sizeof suffix[0] - 1;
constexpr std::size_t digitCount = 8;

bool isLowerHexDigit(char16_t unit) { return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f'); }

}  // namespace

WideString temporaryName(std::uint32_t salt) {
    WideString name(prefix);
    // Highest digit first, leading zeros kept: 0x1a2b gives 00001a2b.
    for (int shift = 28; shift >= 0; shift -= 4) name += u"0123456789abcdef"[(salt >> shift) & 0xF];
    return name + suffix;
}

WideString freshTemporaryName() {
    // The random part tells processes apart, the clock and the count the calls of one.
    static const std::uint32_t processSalt = std::random_device()();
    static std::atomic<std::uint32_t> calls{0};
    const auto ticks = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The multiplier is odd, so different counts give different products until the 32-bit count
    // wraps.
    return temporaryName(processSalt ^ ticks ^ (calls++ * 2654435761u));
}

bool isTemporaryName(const WideString& name) {
    // With the exact length known, the comparisons and the digit loop below stay within name.
    if (name.size() != prefixLength + digitCount + suffixLength) return false;
    if (name.compare(0, prefixLength, prefix) != 0) return false;
    if (name.compare(prefixLength + digitCount, suffixLength, suffix) != 0) return false;
    for (std::size_t i = prefixLength; i < prefixLength + digitCount; ++i) {
        if (!isLowerHexDigit(name[i])) return false;
    }
    return true;
}

}  // namespace instconf
