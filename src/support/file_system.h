#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/wide_string.h"

// File access, one implementation per platform. Paths are used as given; on POSIX they
// reach the file system as their UTF-8 encoding, on Windows as UTF-16.
namespace instconf {

// A file opened for reading without locking others out, closed when destroyed.
class InputFile {
public:
    explicit InputFile(const WideString& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const;
    // The size of the file when it was opened; 0 when unknown.
    std::size_t size() const { return size_; }
    // Reads up to size bytes: the number read, 0 at the end, -1 on an error (a directory,
    // an I/O error).
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // The system's description (UTF-8) of why the open or the read before failed: asked
    // for straight after it, before any other call to the system.
    std::string errorText() const;

private:
    std::intptr_t handle_;
    std::size_t size_ = 0;
};

// The new content of the file at path. It goes to a temporary file beside the target,
// created exclusively (nothing planted at its name is followed) and with the target's
// permission bits, that takes the target's place on commit(). Until then, and after any
// failure, the target is exactly as it was; a replacement destroyed without a successful
// commit removes its temporary file.
class FileReplacement {
public:
    explicit FileReplacement(const WideString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the target may not be replaced (it exists but cannot be opened for
    // writing) or no temporary file could be made beside it.
    bool isOpen() const;
    // False on a failed or short write, after which commit() fails too.
    bool write(std::string_view bytes);
    // Completes the new content and puts it in place; false when that fails.
    bool commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace instconf
