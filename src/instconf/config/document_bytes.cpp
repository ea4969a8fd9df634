/*
 * Owns one block of pages for a document's bytes, growing it on request and handing it over on a
 * move, so that exactly one object releases it.
 */
#include "instconf/config/document_bytes.h"

#include <cstring>
#include <utility>

#include "instconf/support/page_memory.h"

namespace instconf {

DocumentBytes::DocumentBytes(std::string_view bytes) {
    reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
}

DocumentBytes::~DocumentBytes() {
    if (data_ != nullptr) releasePages(data_, capacity_);
}

DocumentBytes::DocumentBytes(DocumentBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

DocumentBytes& DocumentBytes::operator=(DocumentBytes&& other) noexcept {
    // Takes over the current pages and releases them on return, after the new ones are in place.
    DocumentBytes old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void DocumentBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    data_ = static_cast<char*>(data_ == nullptr ? allocatePages(capacity) : resizePages(data_, capacity_, capacity));
    // Set only after the call above, which may throw; until then the old pages and their capacity
    // still belong together.
    capacity_ = capacity;
}

}  // namespace instconf
