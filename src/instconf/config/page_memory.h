#pragma once

#include <cstddef>
#include <string_view>

// Memory straight from the system's pages, for a document's bytes and its tree: large
// buffers that are filled once, where the kernel's work on each new page is much of the
// cost of filling them. The pages come zero-filled; nothing fills them again.
namespace instconf {

// size bytes (size > 0), in large pages where the system offers them; throws
// std::bad_alloc. One implementation per platform (page_memory_linux.cpp, _win32.cpp).
void* allocatePages(std::size_t size);
// The same pages grown or shrunk to newSize, their first bytes kept; they may move.
void* resizePages(void* pages, std::size_t size, std::size_t newSize);
// Gives back what allocatePages(size) or resizePages(..., size) returned.
void releasePages(void* pages, std::size_t size);

// A document's bytes in pages of their own: read into them, they cost fewer page faults
// than in the heap, and they are never filled twice.
class DocumentBytes {
public:
    DocumentBytes() = default;
    // A copy of bytes that are in memory already.
    DocumentBytes(std::string_view bytes);
    ~DocumentBytes();
    DocumentBytes(DocumentBytes&& other) noexcept;
    DocumentBytes& operator=(DocumentBytes&& other) noexcept;

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator std::string_view() const { return {data_, size_}; }

    std::size_t capacity() const { return capacity_; }
    // Room for capacity bytes, the first size() kept; the bytes past size() are zero or
    // whatever was there before.
    void reserve(std::size_t capacity);
    // At most capacity(): the bytes up to it count as the document's.
    void resize(std::size_t size) { size_ = size; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// For the programs' main alone, before any document is loaded: pugixml takes its memory
// through PugiMemory from now on, for the whole process. Without it, which is how a host
// program that uses pugixml itself has it, pugixml keeps the functions that the host gave
// it (or its own) and a document's tree lives in the heap.
void takePugixmlMemoryFromPages();

// The memory of one document's tree, once takePugixmlMemoryFromPages() was called: while a
// Scope of it lives, what pugixml allocates on this thread is taken from it front to back,
// in pages of its own, and the heap serves once it is full. Nothing of it is given back
// before it goes, all at once, which must be after the tree. Without that call it takes no
// pages and the Scope changes nothing.
class PugiMemory {
public:
    PugiMemory() = default;
    explicit PugiMemory(std::size_t capacity);
    ~PugiMemory();
    PugiMemory(const PugiMemory&) = delete;
    PugiMemory& operator=(const PugiMemory&) = delete;

    class Scope {
    public:
        explicit Scope(PugiMemory& memory);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PugiMemory* outer_;
    };

    // size bytes, or null when they do not fit.
    void* take(std::size_t size);

private:
    char* pages_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

}  // namespace instconf
