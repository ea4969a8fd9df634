#include "commands/replace_all.h"

#include <array>

namespace instconf {
namespace {

// Boyer-Moore-Horspool over code units. The shift table is keyed on a unit's low byte, so a
// shift is the smallest of all units that share the byte and never skips an occurrence.
class PlaceholderSearch {
public:
    explicit PlaceholderSearch(const WideString& placeholder) : placeholder_(placeholder) {
        const std::size_t last = placeholder.size() - 1;
        shift_.fill(placeholder.size());
        for (std::size_t i = 0; i < last; ++i) shift_[placeholder[i] & 0xFF] = last - i;
    }

    // The position of the first occurrence at or after from, or npos.
    std::size_t find(const WideString& text, std::size_t from) const {
        const std::size_t length = placeholder_.size();
        const char16_t lastUnit = placeholder_[length - 1];
        for (std::size_t at = from; at + length <= text.size();) {
            const char16_t unit = text[at + length - 1];
            if (unit == lastUnit && text.compare(at, length - 1, placeholder_, 0, length - 1) == 0) return at;
            at += shift_[unit & 0xFF];
        }
        return WideString::npos;
    }

private:
    const WideString& placeholder_;
    std::array<std::size_t, 256> shift_;
};

}  // namespace

void replaceAll(const WideString& source, const WideString& placeholder, const WideString& value, WideString& result) {
    result.clear();
    if (placeholder.empty()) {
        result = source;
        return;
    }
    const PlaceholderSearch search(placeholder);
    // Sized before it is built: growing by doubling would hold an old and a new buffer at
    // once. Only a value longer than its placeholder needs the occurrences counted.
    std::size_t size = source.size();
    if (value.size() > placeholder.size()) {
        for (std::size_t at = search.find(source, 0); at != WideString::npos;
             at = search.find(source, at + placeholder.size())) {
            size += value.size() - placeholder.size();
        }
    }
    result.reserve(size);
    std::size_t resume = 0;
    for (std::size_t found; (found = search.find(source, resume)) != WideString::npos;) {
        result.append(source, resume, found - resume).append(value);
        resume = found + placeholder.size();
    }
    result.append(source, resume, WideString::npos);
}

WideString replaceAll(const WideString& source, const WideString& placeholder, const WideString& value) {
    WideString result;
    replaceAll(source, placeholder, value, result);
    return result;
}

}  // namespace instconf
