#pragma once

#include <cstddef>
#include <string_view>

namespace instconf {

// A document's bytes in pages of their own (see allocatePages): read into them, they cost
// fewer page faults than in the heap, and they are never filled twice.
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

}  // namespace instconf
