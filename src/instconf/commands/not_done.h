#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "instconf/commands/command_result.h"
#include "instconf/config/config_reader.h"
#include "instconf/support/wide_string.h"

// How the commands say what they did not do.
namespace instconf {

// Not done, for the reason given.
inline CommandResult notDone(CommandResult::Fault fault, std::string reason) { return {fault, std::move(reason)}; }

// An arguments fault for the first of the paths that would reach the system as another
// name, and so another file (a NUL, a lone surrogate), named by what it is ("the script's
// path"); nothing when every path is one.
struct NamedPath {
    const WideString& path;
    const char* what;
};
std::optional<CommandResult> notASystemPath(std::initializer_list<NamedPath> paths);

// Not done because the load that report describes gave no document: a fault of the
// document, in a few words, or of memory where that ran out.
CommandResult notLoaded(const LoadReport& report);

// The result of body(), a command's work, or the memory fault when it throws: nothing the
// library calls throws but for memory that runs out (std::bad_alloc, or std::length_error
// for a text too long to hold), and no exception leaves the library. The reason, short,
// needs no memory of its own.
template <typename Body>
CommandResult withoutExceptions(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return notDone(CommandResult::Fault::memory, LoadReport::noMemory);
    }
}

}  // namespace instconf
