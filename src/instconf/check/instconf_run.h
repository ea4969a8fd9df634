#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "instconf/app/argument_list.h"

namespace instconf {

// How a run of instconf went, as the system tells it: instconf itself says nothing.
struct InstconfRun {
    bool ended = false;   // it was started and ended by itself (its exit code is always 0)
    std::string failure;  // otherwise why: not found beside the checker, not started, a signal
};

// Runs the instconf program that sits beside this checker (instconf.exe beside
// instconf-check.exe) with arguments, as a child process with the caller's standard streams
// and working folder, and waits for it to end.
InstconfRun runInstconfBeside(const ArgumentList& arguments);

// How long the checker waits for a document's pipe to write, at its start or between two
// pieces, before it says so: instconf would wait for it for ever.
constexpr int pipeSilenceSeconds = 10;

// Where one reader reads a document while this lives: the path it was given, or a pipe of
// the checker's own that serves bytes to its first reader, and to no other (natively a
// descriptor that the instconf it runs inherits, /dev/fd/N; on Windows a named pipe that
// no one can guess or take first). Its end lets go of a reader that never came.
class DocumentPipe {
public:
    explicit DocumentPipe(const WideString& path) : path_(path) {}
    // bytes are served where they are: they outlive the pipe.
    explicit DocumentPipe(std::string_view bytes);
    ~DocumentPipe();
    DocumentPipe(const DocumentPipe&) = delete;
    DocumentPipe& operator=(const DocumentPipe&) = delete;

    // Empty where the system gave no pipe: the reader then finds nothing.
    const WideString& path() const { return path_; }

private:
    WideString path_;
    std::intptr_t handle_ = -1;  // natively the reader's end, on Windows the server's
    std::thread server_;
};

// The document of a check. One that comes from a pipe, as a generator serves it once (a
// FIFO, <(...), \\.\pipe\NAME), is read once, here, and each reader after (the checker's
// own load, then the instconf it runs) is served the same bytes; any other is read where
// it is, by each.
class ServedDocument {
public:
    explicit ServedDocument(const WideString& path);

    // The path as the user gave it, for every line of the report.
    const WideString& path() const { return path_; }
    bool isCopied() const { return bytes_.has_value(); }
    // Why the pipe could not be read to its end (it wrote nothing for pipeSilenceSeconds, or
    // the system refused a read); empty when it was, or it is no pipe.
    const std::string& failure() const { return failure_; }
    // The document for one reader.
    DocumentPipe serve() const { return bytes_ ? DocumentPipe(std::string_view(*bytes_)) : DocumentPipe(path_); }

private:
    WideString path_;
    std::optional<std::string> bytes_;
    std::string failure_;
};

}  // namespace instconf
