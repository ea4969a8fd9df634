/*
 * Keeps a document's bytes in a page buffer that can grow, and gives pugixml an allocator pair
 * that cuts blocks from a preallocated region before turning to malloc. A Scope points the
 * thread-local current at one PugiMemory, and a tag ahead of each block tells deallocate where it
 * came from. takePugixmlMemoryFromPages must run before a PugiMemory is constructed, because the
 * constructor tests the flag it sets.
 */
#include "instconf/config/page_memory.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace instconf {
namespace {

// Before every block of pugixml's: where it came from. Its size keeps the alignment of malloc.
constexpr std::size_t header = 16;
enum Origin : unsigned char { fromHeap, fromPages };

thread_local PugiMemory* current = nullptr;
bool pugixmlTakesPages = false;

void* allocate(std::size_t size) {
    auto* block = current != nullptr ? static_cast<unsigned char*>(current->take(header + size)) : nullptr;
    if (block != nullptr) {
        block[0] = fromPages;
    } else {
        block = static_cast<unsigned char*>(std::malloc(header + size));
        if (block == nullptr) return nullptr;
        block[0] = fromHeap;
    }
    return block + header;
}

// Goes by the tag, not by current, so a block may be released after its Scope has ended.
void deallocate(void* memory) {
    unsigned char* block = static_cast<unsigned char*>(memory) - header;
    if (block[0] == fromHeap) std::free(block);
}

}  // namespace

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
    // old releases the present pages on return; assigning an object to itself leaves it empty.
    DocumentBytes old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void DocumentBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // A throw here comes before data_ or capacity_ changes, so the old bytes stay owned.
    data_ = static_cast<char*>(data_ == nullptr ? allocatePages(capacity) : resizePages(data_, capacity_, capacity));
    capacity_ = capacity;
}

void takePugixmlMemoryFromPages() {
    pugi::set_memory_management_functions(allocate, deallocate);
    pugixmlTakesPages = true;
}

PugiMemory::PugiMemory(std::size_t capacity) {
    if (!pugixmlTakesPages) return;
    try {
        pages_ = static_cast<char*>(allocatePages(capacity));
        capacity_ = capacity;
    } catch (const std::bad_alloc&) {
        // The heap serves it all.
    }
}

PugiMemory::~PugiMemory() {
    if (pages_ != nullptr) releasePages(pages_, capacity_);
}

void* PugiMemory::take(std::size_t size) {
    // A multiple of 16 keeps the next block aligned: a request for 100 arrives as 116 with its
    // header and takes 128.
    size = (size + header - 1) / header * header;
    // used_ never exceeds capacity_, so the subtraction cannot wrap.
    if (size > capacity_ - used_) return nullptr;
    void* block = pages_ + used_;
    used_ += size;
    return block;
}

// Keeping the outer memory lets Scopes nest, provided they end in reverse order.
PugiMemory::Scope::Scope(PugiMemory& memory) : outer_(current) { current = &memory; }

PugiMemory::Scope::~Scope() { current = outer_; }

}  // namespace instconf
