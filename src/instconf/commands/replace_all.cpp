#include "instconf/commands/replace_all.h"

#include <algorithm>
#include <utility>

namespace instconf {

ReplaceAll::ReplaceAll(std::string placeholder, std::string value, ByteSink& next, std::size_t capacity,
                       std::size_t unitSize)
    : placeholder_(std::move(placeholder)),
      value_(std::move(value)),
      next_(next),
      capacity_(capacity),
      unitMask_(unitSize - 1) {
    held_.reserve(placeholder_.size());
    joined_.reserve(2 * placeholder_.size());
    output_.reserve(capacity_);
}

void ReplaceAll::write(std::string_view bytes) {
    if (held_.empty()) {
        replaceIn(bytes);
        return;
    }
    // An occurrence that starts in the held tail ends within the next size() - 1 bytes.
    const std::size_t heldSize = held_.size();
    const std::size_t taken = std::min(bytes.size(), placeholder_.size() - 1);
    joined_.assign(held_).append(bytes.substr(0, taken));
    held_.clear();
    const std::size_t found = find(joined_, 0);
    if (found < heldSize) {
        emit(std::string_view(joined_).substr(0, found));
        emit(value_);
        bytes.remove_prefix(found + placeholder_.size() - heldSize);
    } else if (taken == bytes.size()) {
        // Too short to tell: the joined bytes are the new piece.
        replaceIn(joined_);
        return;
    } else {
        emit(std::string_view(joined_).substr(0, heldSize));
    }
    replaceIn(bytes);
}

void ReplaceAll::finish() {
    emit(held_);
    held_.clear();
    passOn();
}

void ReplaceAll::replaceIn(std::string_view bytes) {
    std::size_t from = 0;
    for (std::size_t at; (at = find(bytes, from)) != std::string_view::npos; from = at + placeholder_.size()) {
        emit(bytes.substr(from, at - from));
        emit(value_);
    }
    const std::size_t kept = heldTailLength(bytes.substr(from));
    emit(bytes.substr(from, bytes.size() - from - kept));
    held_.assign(bytes.substr(bytes.size() - kept));
    passOn();
}

// The first occurrence in bytes, which start at a unit, that starts at a unit from from on.
std::size_t ReplaceAll::find(std::string_view bytes, std::size_t from) const {
    std::size_t at = bytes.find(placeholder_, from);
    while (at != std::string_view::npos && (at & unitMask_) != 0) at = bytes.find(placeholder_, at + 1);
    return at;
}

// The longest tail of bytes, shorter than the placeholder and starting at a unit, that the
// placeholder starts with.
std::size_t ReplaceAll::heldTailLength(std::string_view bytes) const {
    const std::string_view placeholder(placeholder_);
    for (std::size_t at = bytes.size() - std::min(bytes.size(), placeholder.size() - 1); at < bytes.size(); ++at) {
        if (bytes[at] == placeholder[0] && (at & unitMask_) == 0 &&
            bytes.substr(at) == placeholder.substr(0, bytes.size() - at)) {
            return bytes.size() - at;
        }
    }
    return 0;
}

void ReplaceAll::emit(std::string_view bytes) {
    if (output_.size() + bytes.size() > capacity_) passOn();
    if (bytes.size() >= capacity_) {
        if (!bytes.empty()) next_.write(bytes);
    } else {
        output_.append(bytes);
    }
}

void ReplaceAll::passOn() {
    if (output_.empty()) return;
    next_.write(output_);
    output_.clear();
}

}  // namespace instconf
