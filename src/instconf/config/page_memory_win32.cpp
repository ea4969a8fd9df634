#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "instconf/config/page_memory.h"

namespace instconf {

// Large pages need a privilege that ordinary users lack, so these are ordinary ones.
void* allocatePages(std::size_t size) {
    void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) throw std::bad_alloc();
    return pages;
}

void* resizePages(void* pages, std::size_t size, std::size_t newSize) {
    void* moved = allocatePages(newSize);
    std::memcpy(moved, pages, std::min(size, newSize));
    releasePages(pages, size);
    return moved;
}

void releasePages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace instconf
