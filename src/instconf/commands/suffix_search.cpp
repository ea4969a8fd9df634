#include "instconf/commands/suffix_search.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace instconf {

SuffixSearch::SuffixSearch(std::string suffix, std::size_t unitSize)
    : suffix_(std::move(suffix)), unitMask_(unitSize - 1) {
    const std::size_t first = suffix_.find_first_not_of('\0');
    if (first == std::string::npos) return;  // all zero bytes: any two are as good
    firstAt_ = first;
    lastAt_ = suffix_.find_last_not_of('\0');
}

bool SuffixSearch::occursAt(const char* bytes, std::size_t at) const {
    return ((at + suffix_.size()) & unitMask_) == 0 && std::memcmp(bytes + at, suffix_.data(), suffix_.size()) == 0;
}

std::size_t SuffixSearch::find(std::string_view bytes) const {
    const char* const data = bytes.data();
    const std::size_t size = suffix_.size();
    std::size_t at = 0;
#if defined(__SSE2__)
    // 32 positions a round; a position's candidate bit is set where both of its bytes match.
    const __m128i first = _mm_set1_epi8(suffix_[firstAt_]);
    const __m128i last = _mm_set1_epi8(suffix_[lastAt_]);
    const auto candidates = [&](std::size_t from) {
        const __m128i firstBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + firstAt_));
        const __m128i lastBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + lastAt_));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(firstBytes, first), _mm_cmpeq_epi8(lastBytes, last))));
    };
    for (; at + 32 + size <= bytes.size() + 1; at += 32) {
        unsigned found = candidates(at) | candidates(at + 16) << 16;
        for (; found != 0; found &= found - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(found));
            if (occursAt(data, candidate)) return candidate;
        }
    }
#endif
    // The rest, or everything where there are no vector instructions: the first byte's
    // occurrences, as memchr finds them.
    for (; at + size <= bytes.size(); ++at) {
        const void* const next = std::memchr(data + at + firstAt_, suffix_[firstAt_], bytes.size() + 1 - size - at);
        if (next == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(next) - data) - firstAt_;
        if (occursAt(data, at)) return at;
    }
    return std::string_view::npos;
}

}  // namespace instconf
