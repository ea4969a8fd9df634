#pragma once

#include <cstddef>

namespace instconf {

// The memory of one document's tree: while a Scope of it lives, what pugixml allocates on
// this thread is taken from it front to back, in large pages (see allocatePages), and the
// heap serves once it is full. Nothing of it is given back before it goes, all at once,
// which must be after the tree.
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
