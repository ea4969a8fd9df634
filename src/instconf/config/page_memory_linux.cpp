#include <sys/mman.h>

#include <new>

#include "instconf/config/page_memory.h"

namespace instconf {

void* allocatePages(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    // Only advice: where transparent huge pages are off, the pages are ordinary ones.
    ::madvise(pages, size, MADV_HUGEPAGE);
    return pages;
}

void* resizePages(void* pages, std::size_t size, std::size_t newSize) {
    // The kernel moves the page tables, not the bytes.
    void* moved = ::mremap(pages, size, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    if (newSize > size) ::madvise(moved, newSize, MADV_HUGEPAGE);
    return moved;
}

void releasePages(void* pages, std::size_t size) { ::munmap(pages, size); }

}  // namespace instconf
