#include "instconf/commands/suffix_search.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace instconf {

SuffixSearch::SuffixSearch(std::string suffix, std::size_t unitSize)
    : suffix_(std::move(suffix)), unitMask_(unitSize - 1) {
    const std::size_t first = suffix_.find_first_not_of('\0');
    if (first == std::string::npos) return;  // all zero bytes: any two are as good
    firstAt_ = first;
    lastAt_ = suffix_.find_last_not_of('\0');
}

// Compared a byte at a time: the suffix is short, and most candidates are the suffix.
bool SuffixSearch::occursAt(const char* bytes, std::size_t at) const {
    if (((at + suffix_.size()) & unitMask_) != 0) return false;
    for (std::size_t i = 0; i < suffix_.size(); ++i) {
        if (bytes[at + i] != suffix_[i]) return false;
    }
    return true;
}

#if defined(__x86_64__)
namespace {

// Bit i is set where firsts[i] is first and lasts[i] is last, for 32 positions.
__attribute__((target("avx2"))) inline std::uint32_t candidates(const char* firsts, const char* lasts, __m256i first,
                                                                __m256i last) {
    const __m256i firstBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firsts));
    const __m256i lastBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lasts));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(firstBytes, first), _mm256_cmpeq_epi8(lastBytes, last))));
}

}  // namespace

// 64 positions a round, as two masks of 32 bits; the whole suffix is compared only at a
// candidate's bit.
__attribute__((target("avx2"))) std::size_t SuffixSearch::findWithAvx2(std::string_view bytes) const {
    const char* const data = bytes.data();
    const __m256i first = _mm256_set1_epi8(suffix_[firstAt_]);
    const __m256i last = _mm256_set1_epi8(suffix_[lastAt_]);
    std::size_t at = 0;
    for (; at + 64 + suffix_.size() <= bytes.size() + 1; at += 64) {
        const char* const firsts = data + at + firstAt_;
        const char* const lasts = data + at + lastAt_;
        std::uint64_t found = candidates(firsts, lasts, first, last) |
                              std::uint64_t{candidates(firsts + 32, lasts + 32, first, last)} << 32;
        for (; found != 0; found &= found - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctzll(found));
            if (occursAt(data, candidate)) return candidate;
        }
    }
    return findFrom(bytes, at);
}

std::size_t SuffixSearch::find(std::string_view bytes) const {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2 ? findWithAvx2(bytes) : findFrom(bytes, 0);
}
#else
std::size_t SuffixSearch::find(std::string_view bytes) const { return findFrom(bytes, 0); }
#endif

// The occurrences of the suffix's first compared byte, as memchr finds them: the end of a
// vector search, and all of it on processors without AVX2.
std::size_t SuffixSearch::findFrom(std::string_view bytes, std::size_t at) const {
    const char* const data = bytes.data();
    const std::size_t size = suffix_.size();
    for (; at + size <= bytes.size(); ++at) {
        const void* const next = std::memchr(data + at + firstAt_, suffix_[firstAt_], bytes.size() + 1 - size - at);
        if (next == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(next) - data) - firstAt_;
        if (occursAt(data, at)) return at;
    }
    return std::string_view::npos;
}

}  // namespace instconf
