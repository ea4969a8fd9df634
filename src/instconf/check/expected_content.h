#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/commands/placeholder_stream.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// The whole content of the file at path, read as instconf reads it; none when it cannot be
// read (a missing file among them) or is no regular file (a pipe is never opened).
std::optional<std::string> readWholeFile(const WideString& path);

// The bytes that the replacements turn text into, as instconf's fill makes them, in code
// units of unitSize bytes (see PlaceholderStream).
std::string filled(std::string_view text, const std::vector<Replacement>& replacements, std::size_t unitSize = 1);

// The same for many texts, each filled on its own, with the replacements' stages built once.
class Filler {
public:
    Filler(const std::vector<Replacement>& replacements, std::size_t unitSize = 1);
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;
    // Appends what text becomes to into.
    void fill(std::string_view text, std::string& into);

private:
    class AppendingSink final : public ByteSink {
    public:
        void write(std::string_view bytes) override { into->append(bytes); }
        std::string* into = nullptr;
    };
    AppendingSink sink_;
    PlaceholderStream stream_;
};

}  // namespace instconf
