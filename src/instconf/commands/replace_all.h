#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace instconf {

// Takes a stream of bytes in pieces; how the stream is cut does not matter to it.
class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;
    // The same, for bytes that stay as they are, where they are, until the sink has written
    // them (see PlaceholderStream): a sink may keep a view of them instead of a copy.
    virtual void writeStable(std::string_view bytes) { write(bytes); }

protected:
    ~ByteSink() = default;
};

// Replaces every occurrence of placeholder, left to right and not overlapping, by value in
// a stream that arrives in pieces, and passes the result on to next: the same bytes however
// the stream is cut. Inserted values are not searched again. Between pieces it holds back
// at most placeholder.size() - 1 bytes, the longest tail that could still start an
// occurrence. The placeholder is not empty.
//
// The stream is made of code units of unitSize bytes (1, or 2 for UTF-16): an occurrence counts
// only where it starts at a multiple of unitSize, and the placeholder, the value and every
// piece written are a multiple of it long, as is every piece passed on.
class ReplaceAll final : public ByteSink {
public:
    // Output is gathered up to capacity bytes before it is passed on; longer stretches go
    // on as they are.
    ReplaceAll(std::string placeholder, std::string value, ByteSink& next, std::size_t capacity,
               std::size_t unitSize = 1);
    ReplaceAll(const ReplaceAll&) = delete;
    ReplaceAll& operator=(const ReplaceAll&) = delete;

    // Passes on everything but the held-back tail before it returns.
    void write(std::string_view bytes) override;
    // Passes on the held-back tail: the stream has ended.
    void finish();
    // True when nothing is held back.
    bool isIdle() const { return held_.empty(); }
    const std::string& placeholder() const { return placeholder_; }
    const std::string& value() const { return value_; }

private:
    void replaceIn(std::string_view bytes);
    std::size_t find(std::string_view bytes, std::size_t from) const;
    std::size_t heldTailLength(std::string_view bytes) const;
    void emit(std::string_view bytes);
    void passOn();

    const std::string placeholder_;
    const std::string value_;
    ByteSink& next_;
    const std::size_t capacity_;
    const std::size_t unitMask_;  // unitSize - 1, for a size of 1 or 2
    std::string held_;
    std::string joined_;  // the held tail with the start of the next piece
    std::string output_;
};

}  // namespace instconf
