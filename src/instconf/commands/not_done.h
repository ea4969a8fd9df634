#pragma once

#include <string>
#include <utility>

#include "instconf/commands/command_result.h"

// How the commands say what they did not do.
namespace instconf {

struct LoadReport;

// Not done, for the reason given.
inline CommandResult notDone(CommandResult::Fault fault, std::string reason) { return {fault, std::move(reason)}; }

// Why the load that report describes did not give a document, in a few words.
std::string whyNotLoaded(const LoadReport& report);

// The result of body(), a command's work, or the memory fault when it throws: nothing the
// library calls throws but for memory that runs out (std::bad_alloc, or std::length_error
// for a text too long to hold), and no exception leaves the library. The reason fits in a
// string without memory of its own.
template <typename Body>
CommandResult withoutExceptions(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return notDone(CommandResult::Fault::memory, "memory ran out");
    }
}

}  // namespace instconf
