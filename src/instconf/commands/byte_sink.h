#pragma once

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

}  // namespace instconf
