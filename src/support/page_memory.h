#pragma once

#include <cstddef>

// Memory straight from the system's pages, one platform's implementation each: for large
// buffers that are filled once, where the kernel's work on each new page is much of the
// cost of filling them.
namespace instconf {

// size bytes, in large pages where the system offers them; throws std::bad_alloc.
void* allocatePages(std::size_t size);
// Gives back what allocatePages(size) returned.
void releasePages(void* pages, std::size_t size);

// An allocator for containers of such buffers (a document's bytes).
template <typename T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocatePages(count * sizeof(T))); }
    void deallocate(T* pages, std::size_t count) { releasePages(pages, count * sizeof(T)); }

    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
    friend bool operator!=(const PageAllocator&, const PageAllocator&) { return false; }
};

}  // namespace instconf
