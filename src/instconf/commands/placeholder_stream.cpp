#include "instconf/commands/placeholder_stream.h"

#include <algorithm>
#include <cstring>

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

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// True when placeholder, put at a unit of value or before or after it, has bytes in common
// with it that agree: it lies in the value, the value lies in it, or it starts or ends the
// value. Both are a multiple of unit long.
bool overlaps(std::string_view value, std::string_view placeholder, std::size_t unit) {
    for (std::size_t at = value.find(placeholder); at != std::string_view::npos; at = value.find(placeholder, at + 1)) {
        if (at % unit == 0) return true;
    }
    const std::ptrdiff_t valueSize = static_cast<std::ptrdiff_t>(value.size());
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(placeholder.size());
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(unit);
    for (std::ptrdiff_t offset = step - size; offset < valueSize; offset += step) {
        if (offset >= 0 && offset + size <= valueSize) {
            offset = valueSize - size;  // within the value: found above
            continue;
        }
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, offset);
        const std::size_t length = static_cast<std::size_t>(std::min(valueSize, offset + size) - from);
        if (value.substr(static_cast<std::size_t>(from), length) ==
            placeholder.substr(static_cast<std::size_t>(from - offset), length)) {
            return true;
        }
    }
    return false;
}

// True when every occurrence of a placeholder that ends where the suffix does can be filled
// at once, with the stages idle, and leaves them idle, as they would fill it themselves:
// - no placeholder ends with another, so at most one ends there;
// - none holds the suffix before its end or starts with an end of it, so that no stage
//   waits for more after the suffix;
// - no value overlaps a later placeholder at a unit, so that no later stage finds one in a
//   value or across its edges, nor waits for more after it.
bool fillsDirectly(const std::vector<const Replacement*>& active, std::string_view suffix, std::size_t unit) {
    for (std::size_t i = 0; i < active.size(); ++i) {
        const std::string_view placeholder = active[i]->placeholder;
        for (std::size_t j = 0; j < active.size(); ++j) {
            if (j != i && endsWith(placeholder, active[j]->placeholder)) return false;
            if (j > i && overlaps(active[i]->value, active[j]->placeholder, unit)) return false;
        }
        for (std::size_t length = unit; length < placeholder.size(); length += unit) {
            const std::string_view start = placeholder.substr(0, length);
            if (endsWith(suffix, start) || endsWith(start, suffix)) return false;
        }
    }
    return true;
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
    const std::string suffix = commonSuffix(active);
    if (!suffix.empty()) {
        suffix_.emplace(suffix, unitSize);
        direct_ = fillsDirectly(active, suffix, unitSize);
    }
    // Built from the last, so that each stage can be given the one after it.
    stages_.resize(active.size());
    ByteSink* next = &output_;
    for (std::size_t i = active.size(); i-- > 0;) {
        stages_[i] = std::make_unique<ReplaceAll>(active[i]->placeholder, active[i]->value, *next, capacity, unitSize);
        next = stages_[i].get();
        reach_ += active[i]->placeholder.size();
    }
}

// The invariant: every occurrence that any stage replaces ends with the common suffix at a
// unit (in the script, or in a value put in before it), so while no stage holds anything
// back, a byte further than all the placeholders' lengths together before the next suffix
// (or the end of bytes) leaves every stage as it came in, and goes straight to the output.
// For example, with "PRODUCT_VERSION_VALUE" (21 bytes) and "PRODUCT_LEGAL_VALUE" (19), the
// suffix "_VALUE" at s lets everything before s - 40 through.
// The prefix ends at a code unit, so that the stages go on seeing whole units from a
// unit's start.
std::size_t PlaceholderStream::unchangeablePrefix(std::string_view bytes, std::size_t suffixAt) const {
    const std::size_t nextSuffix = std::min(suffixAt, bytes.size());
    const std::size_t prefix = nextSuffix - std::min(nextSuffix, reach_);
    return prefix & ~unitMask_;
}

void PlaceholderStream::write(std::string_view bytes) {
    if (stages_.empty()) {
        output_.writeStable(bytes);
        return;
    }
    if (!partialUnit_.empty()) {
        const std::size_t taken = std::min(bytes.size(), unitSize_ - partialUnit_.size());
        partialUnit_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (partialUnit_.size() < unitSize_) return;
        writeUnits(partialUnit_, false);
        partialUnit_.clear();
    }
    const std::size_t whole = bytes.size() & ~unitMask_;
    writeUnits(bytes.substr(0, whole), true);
    partialUnit_.assign(bytes.substr(whole));
}

// bytes are whole units; stable when they are the caller's piece.
void PlaceholderStream::writeUnits(std::string_view bytes, bool stable) {
    const auto passUnchanged = [&](std::string_view unchanged) {
        if (unchanged.empty()) return;
        if (stable) {
            output_.writeStable(unchanged);
        } else {
            output_.write(unchanged);
        }
    };
    bool idle = isIdle();
    while (!bytes.empty()) {
        const std::size_t suffixAt = suffix_ ? suffix_->find(bytes) : std::string_view::npos;
        std::size_t through = suffixAt == std::string_view::npos ? bytes.size() : suffixAt + suffix_->size();
        if (suffix_ && idle) {
            if (direct_ && suffixAt != std::string_view::npos) {
                const ReplaceAll* const filled = placeholderEnding(bytes.substr(0, through));
                if (filled == nullptr) {
                    passUnchanged(bytes.substr(0, through));
                } else {
                    passUnchanged(bytes.substr(0, through - filled->placeholder().size()));
                    output_.writeStable(filled->value());
                }
                bytes.remove_prefix(through);
                continue;
            }
            const std::size_t unchangeable = unchangeablePrefix(bytes, suffixAt);
            passUnchanged(bytes.substr(0, unchangeable));
            bytes.remove_prefix(unchangeable);
            through -= unchangeable;
        }
        stages_.front()->write(bytes.substr(0, through));
        bytes.remove_prefix(through);
        idle = isIdle();
    }
}

// The stage whose placeholder ends bytes, which end with the suffix; null for none. Only
// an occurrence that starts in bytes counts: the stages saw the bytes before them.
const ReplaceAll* PlaceholderStream::placeholderEnding(std::string_view bytes) const {
    for (const std::unique_ptr<ReplaceAll>& stage : stages_) {
        const std::string& placeholder = stage->placeholder();
        if (placeholder.size() > bytes.size()) continue;
        // The byte before the suffix tells most placeholders apart at once.
        const std::size_t before = placeholder.size() - suffix_->size();
        const char* const start = bytes.data() + bytes.size() - placeholder.size();
        if (before == 0 ||
            (start[before - 1] == placeholder[before - 1] && std::memcmp(start, placeholder.data(), before - 1) == 0)) {
            return stage.get();
        }
    }
    return nullptr;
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
