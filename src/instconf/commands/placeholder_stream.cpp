#include "instconf/commands/placeholder_stream.h"

#include <algorithm>

namespace instconf {
namespace {

std::string commonSuffix(const std::vector<const Replacement*>& replacements) {
    std::string_view suffix = replacements.front()->placeholder;
    for (const Replacement* replacement : replacements) {
        const std::string_view placeholder = replacement->placeholder;
        std::size_t length = 0;
        while (length < std::min(suffix.size(), placeholder.size()) &&
               suffix[suffix.size() - 1 - length] == placeholder[placeholder.size() - 1 - length]) {
            ++length;
        }
        suffix = suffix.substr(suffix.size() - length);
    }
    return std::string(suffix);
}

// Where suffix first occurs in bytes, or npos. Blocks without a byte pair that starts and
// ends the suffix are passed over whole; the compiler turns that test into vector code.
std::size_t findSuffix(std::string_view bytes, std::string_view suffix) {
    constexpr std::size_t block = 128;
    const unsigned char first = static_cast<unsigned char>(suffix.front());
    const unsigned char last = static_cast<unsigned char>(suffix.back());
    const std::size_t lastAt = suffix.size() - 1;
    const unsigned char* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = 0;
    for (; at + block + lastAt <= bytes.size(); at += block) {
        unsigned char candidate = 0;
        for (std::size_t i = 0; i < block; ++i) candidate |= (data[at + i] == first) & (data[at + i + lastAt] == last);
        if (candidate == 0) continue;
        const std::size_t found = bytes.substr(0, at + block + lastAt).find(suffix, at);
        if (found != std::string_view::npos) return found;
    }
    return bytes.find(suffix, at);
}

}  // namespace

PlaceholderStream::PlaceholderStream(const std::vector<Replacement>& replacements, ByteSink& output,
                                     std::size_t capacity, std::size_t unitSize)
    : output_(output), unitSize_(unitSize), unitMask_(unitSize - 1) {
    std::vector<const Replacement*> active;
    for (const Replacement& replacement : replacements) {
        if (!replacement.placeholder.empty() && !replacement.value.empty()) active.push_back(&replacement);
    }
    if (active.empty()) return;
    suffix_ = commonSuffix(active);
    // Built from the last, so that each stage can be given the one after it.
    stages_.resize(active.size());
    ByteSink* next = &output_;
    for (std::size_t i = active.size(); i-- > 0;) {
        stages_[i] = std::make_unique<ReplaceAll>(active[i]->placeholder, active[i]->value, *next, capacity, unitSize);
        next = stages_[i].get();
        reach_ += active[i]->placeholder.size();
    }
}

// The invariant: every occurrence that any stage replaces ends with the common suffix (in
// the script, or in a value put in before it), so while no stage holds anything back, a byte
// further than all the placeholders' lengths together before the next suffix (or the end of
// bytes) leaves every stage as it came in, and goes straight to the output. For example,
// with "PRODUCT_VERSION_VALUE" (21 bytes) and "PRODUCT_LEGAL_VALUE" (19), the suffix "_VALUE"
// at s lets everything before s - 40 through.
// The prefix ends at a code unit, so that the stages go on seeing whole units from a
// unit's start.
std::size_t PlaceholderStream::unchangeablePrefix(std::string_view bytes, std::size_t suffixAt) const {
    const std::size_t nextSuffix = std::min(suffixAt, bytes.size());
    const std::size_t prefix = nextSuffix - std::min(nextSuffix, reach_);
    return prefix & ~unitMask_;
}

void PlaceholderStream::write(std::string_view bytes) {
    if (stages_.empty()) {
        output_.write(bytes);
        return;
    }
    if (!partialUnit_.empty()) {
        const std::size_t taken = std::min(bytes.size(), unitSize_ - partialUnit_.size());
        partialUnit_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (partialUnit_.size() < unitSize_) return;
        writeUnits(partialUnit_);
        partialUnit_.clear();
    }
    const std::size_t whole = bytes.size() & ~unitMask_;
    writeUnits(bytes.substr(0, whole));
    partialUnit_.assign(bytes.substr(whole));
}

// bytes are whole units.
void PlaceholderStream::writeUnits(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t suffixAt = suffix_.empty() ? std::string_view::npos : findSuffix(bytes, suffix_);
        std::size_t through = suffixAt == std::string_view::npos ? bytes.size() : suffixAt + suffix_.size();
        through = (through + unitMask_) & ~unitMask_;
        if (!suffix_.empty() && isIdle()) {
            const std::size_t unchangeable = unchangeablePrefix(bytes, suffixAt);
            if (unchangeable > 0) output_.write(bytes.substr(0, unchangeable));
            bytes.remove_prefix(unchangeable);
            through -= unchangeable;
        }
        stages_.front()->write(bytes.substr(0, through));
        bytes.remove_prefix(through);
    }
}

void PlaceholderStream::finish() {
    for (const std::unique_ptr<ReplaceAll>& stage : stages_) stage->finish();
    // An odd last byte of UTF-16 is no unit: it ends the output as it ended the script.
    if (!partialUnit_.empty()) output_.write(partialUnit_);
    partialUnit_.clear();
}

bool PlaceholderStream::isIdle() const {
    return std::all_of(stages_.begin(), stages_.end(),
                       [](const std::unique_ptr<ReplaceAll>& stage) { return stage->isIdle(); });
}

}  // namespace instconf
