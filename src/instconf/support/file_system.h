#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "instconf/support/wide_string.h"

// File access, one implementation per platform. Paths are used as given; on POSIX they
// reach the file system as their UTF-8 encoding, on Windows as UTF-16.
namespace instconf {

// True when the file at path could be opened for reading. Nothing is read, and a pipe is
// not opened, so that its writer is not disturbed.
bool canOpenForReading(const WideString& path);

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

// How the writer would put new content into an existing file.
enum class RewriteMethod {
    byRename,  // a new file takes the old one's place: a crash leaves the old or the new content
    inPlace,   // the file itself is overwritten: a crash in the middle can leave it partly written
    stream,    // a pipe or a device: written into as it is
    refused,   // the file cannot be written at all (no permission, a directory, read-only)
};

struct RewritePlan {
    RewriteMethod method;
    std::string reason;  // why not by rename, in a few words; empty for byRename
};

// What the file system reports about the file at path, judged by FileReplacement's rules
// without making a file: whether the extended attributes can be given to a new one, and
// the rename itself, are found out only when it writes (and it then writes in place).
RewritePlan planRewrite(const WideString& path);

// The new content of the file at path, given in pieces, put in place by commit(). The
// file ends either exactly as it was or with exactly the new content, and every write
// that an ordinary overwrite would do is done:
// - by rename when the new file would be indistinguishable from the old one (one link;
//   owner, group, mode, extended attributes and ACLs can be given to it; the directory
//   allows it): the content goes to a temporary file beside the target (unnamed where the
//   system allows, else under a short name), is flushed to disk, and then replaces it;
// - otherwise in place: the content is held until commit(), space for it is reserved
//   first (a full disk fails before a byte changes), then it is written from the start,
//   the file cut to its length and flushed;
// - a pipe or a device is written into as the pieces arrive; nothing can be kept there.
// A symbolic link is written through: its target gets the content and the link stays.
class FileReplacement {
public:
    explicit FileReplacement(const WideString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the target may not be written (it cannot be opened for writing, it is a
    // directory, a pipe without a reader) or nothing could be prepared for it.
    bool isOpen() const;
    // False on a failed or short write, after which commit() fails too.
    bool write(std::string_view bytes);
    // Completes the new content, flushed to disk, and puts it in place; false when that
    // fails. A replacement destroyed without a successful commit leaves nothing behind.
    bool commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace instconf
