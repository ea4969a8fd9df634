#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

// Files read front to back, one implementation per platform. Paths are used as given; on
// POSIX they reach the file system as their UTF-8 encoding, on Windows as UTF-16.
namespace instconf {

// True when path reaches the file system as the text it is, and so names the file it says:
// on POSIX as its UTF-8 (see encodeText), which keeps every code unit but a lone surrogate
// outside U+DC80..U+DCFF; on Windows as UTF-16, whatever it holds.
bool isSystemPath(std::u16string_view path);
// The same for a path in UTF-8: on POSIX any bytes, which reach it as they are; on Windows
// only valid UTF-8, the only bytes that have a UTF-16 form.
bool isSystemPath(std::string_view path);

// Why path would reach the file system as the name of another file, or null where it names
// the file it says: "holds a NUL", where the system ends every name, or "is not valid
// UTF-16" (see isSystemPath).
inline const char* whyNotASystemPath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) return "holds a NUL";
    return isSystemPath(path) ? nullptr : "is not valid UTF-16";
}

// True when the file at path can be opened for reading. Nothing is read; a pipe is not
// opened, so that its writer is not disturbed; a device is not readable. On false, why
// (where given) says why, in the system's words where it gave some (UTF-8).
bool isFileReadable(const WideString& path, std::string* why = nullptr);

// True when path names a regular file (through links). Asked without opening it, so that a
// pipe's writer neither loses what it writes nor waits for ever.
bool isRegularFileAt(const WideString& path);

// A file opened for reading without locking others out, closed when destroyed. A device
// (/dev/zero, a terminal, COM1) is never opened: it could be read for ever. A pipe is
// read as far as its writer writes; one without a writer ends at once.
class InputFile {
public:
    explicit InputFile(const WideString& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const;
    // True for an ordinary file on disk (not a pipe or a directory).
    bool isRegularFile() const { return regular_; }
    // The size of the file when it was opened; 0 when unknown.
    std::size_t size() const { return size_; }
    // Reads up to size bytes: the number read, 0 at the end, -1 on an error (a directory,
    // an I/O error).
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // Why the open or the latest read failed, in the system's words (UTF-8); empty when
    // neither did.
    const std::string& errorText() const { return error_; }

private:
    std::intptr_t handle_;
    std::string error_;
    bool regular_ = false;
    std::size_t size_ = 0;
};

// isFileReadable(path), asked up to three times: instconf waits for a program that holds
// the file at its check and again at its open, so a reader that judges what instconf will
// find waits out a hold longer than instconf would.
inline bool isFileReadablePastHolders(const WideString& path) {
    return isFileReadable(path) || isFileReadable(path) || isFileReadable(path);
}

// Why path did not pass isFileReadable(), asked again; never empty: a file that opens by
// now was held by another program for longer than a run waits for it.
inline std::string whyNotReadable(const WideString& path) {
    const InputFile again(path);
    if (!again.errorText().empty()) return again.errorText();
    return "another program held it, for longer than instconf waits (some ten seconds), and has let it go since";
}

// Files are read, and a script filled and written, in pieces of at most this size: a few of
// them are all the memory a run needs, a large file is held once as its text and not a
// second time as its bytes, and fewer system calls for larger pieces stop paying here.
constexpr std::size_t pieceSize = 1 << 20;

// A buffer that a file is read into, starting at a page. The system copies a file's bytes
// from its own pages, which start at one, and on an AMD EPYC a copy into memory 1 to 31
// bytes past a page's start ran five times slower (each store seems to hold up the load
// after it); a large buffer from the heap starts 16 bytes past one.
class ReadPiece {
public:
    explicit ReadPiece(std::size_t size)
        : bytes_(static_cast<char*>(::operator new[](size, pageAlignment))), size_(size) {}

    char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::align_val_t pageAlignment{4096};
    struct Release {
        void operator()(char* bytes) const { ::operator delete[](bytes, pageAlignment); }
    };

    std::unique_ptr<char[], Release> bytes_;  // not zero-filled: every byte is read first
    std::size_t size_;
};

// Reads the file to its end, handing each piece to each(std::string_view); false when a
// read fails (file.errorText() says why).
template <typename Each>
bool readToTheEnd(InputFile& file, Each each) {
    const ReadPiece piece(pieceSize);
    for (std::ptrdiff_t count; (count = file.read(piece.data(), piece.size())) != 0;) {
        if (count < 0) return false;
        each(std::string_view(piece.data(), static_cast<std::size_t>(count)));
    }
    return true;
}

}  // namespace instconf
