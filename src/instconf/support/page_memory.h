#pragma once

#include <cstddef>

// Memory straight from the system's pages, one platform's implementation each: for large
// buffers that are filled once, where the kernel's work on each new page is much of the
// cost of filling them. The pages come zero-filled; nothing fills them again.
namespace instconf {

// size bytes (size > 0), in large pages where the system offers them; throws
// std::bad_alloc.
void* allocatePages(std::size_t size);
// The same pages grown or shrunk to newSize, their first bytes kept; they may move.
void* resizePages(void* pages, std::size_t size, std::size_t newSize);
// Gives back what allocatePages(size) or resizePages(..., size) returned.
void releasePages(void* pages, std::size_t size);

}  // namespace instconf
