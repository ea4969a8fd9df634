#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/support/target_file.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// How the writer puts new content into a file.
enum class RewriteMethod {
    byRename,  // a new file takes the old one's place: a crash leaves the old or the new content
    inPlace,   // the file itself is overwritten: only SIGKILL or a power loss in the middle tears it
    stream,    // a pipe or a device: written into as it is
    refused,   // the file cannot be written at all (no permission, a directory, read-only)
};

struct RewritePlan {
    RewriteMethod method;
    std::string reason;  // why not by rename, in a few words; empty for byRename
};

// The writer's decision, from one inspection of the file opened as opening says (a script
// is opened to be rewritten, an output may be made).
RewritePlan planRewrite(const TargetFacts& facts, TargetOpen opening = TargetOpen::rewriteOrCreate);

// What the writer would do with the file at path, opened as opening says, judged by the
// same rules without writing:
// refused for a directory, a file that the caller may not write, a missing one whose
// folder does not exist or may not be written. Whether a new file takes all of the old
// one's attributes, and the rename itself, are found out only when it writes (and it then
// writes in place). A pipe is refused: whether it has a reader is found out
// only when it is opened, which the reader would see.
RewritePlan planRewrite(const WideString& path, TargetOpen opening = TargetOpen::rewriteOrCreate);

// The new content of the file at path, given in pieces, put in place by commit(). The
// file ends either exactly as it was or with exactly the new content; every write that an
// ordinary overwrite would do is done, and none that it would refuse:
// - by rename when the new file would be indistinguishable from the old one: the content
//   goes to a temporary file beside the target, is flushed to disk, and then replaces it;
// - otherwise in place: the content is held until commit(), at most as much as the file
//   and the free space can take; the part beyond the old end is written first, so that a
//   full disk fails before a byte changes (a failure there cuts the file back to its old
//   size); then the rest is written from the start, the file cut to its length and
//   flushed, with every signal that can wait held back, and a failure there puts back the
//   old content where it was held (only SIGKILL or a power loss can tear it);
// - a pipe or a device is written into as the pieces arrive.
// A symbolic link is written through: its target gets the content and the link stays.
// One run at a time holds a file: a second waits until the first is done.
class FileReplacement {
public:
    FileReplacement(const WideString& path, TargetOpen opening);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the target may not be written (it cannot be opened for writing, it is a
    // directory, a pipe without a reader) or nothing could be prepared for it.
    bool isOpen() const;
    bool isRegularFile() const;
    // The old content's size, for a regular file.
    std::uint64_t size() const;
    // The old content, read front to back: the number of bytes read, 0 at its end, -1 on
    // an error.
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // False on a failed or short write, after which commit() fails too.
    bool write(std::string_view bytes);
    // The slices one after another, as one write: a temporary file takes them in as few
    // system calls as it can.
    bool write(const std::vector<std::string_view>& slices);
    // Completes the new content, flushed to disk, and puts it in place; false when that
    // fails. A replacement destroyed without a successful commit leaves nothing behind.
    bool commit();
    // After a commit() that failed: true when the name of the file no longer named the file
    // held (a rename of another run), and what it names now is open and locked, and may
    // hold another content.
    // The content is read again from the start, and the new content made from it written
    // and committed again, in place; that commit may ask again if the name changed once
    // more. The next read() answers it: a fill that fails before its commit ends there.
    bool mustFillAgain() const;
    // Why the file is not written: why it may not be (isOpen() false from the start), or why
    // the latest write or commit() failed; in a few words, UTF-8. Empty once committed.
    std::string whyNotWritten() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace instconf
