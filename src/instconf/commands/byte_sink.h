#pragma once

#include <string_view>

namespace instconf {

// Takes a stream of bytes in pieces; how the stream is cut does not matter to it.
class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

}  // namespace instconf
