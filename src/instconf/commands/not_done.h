#pragma once

#include <string>
#include <utility>

#include "instconf/commands/command_result.h"
#include "instconf/config/config_reader.h"

// How the commands say what they did not do.
namespace instconf {

// Not done, for the reason given.
inline CommandResult notDone(CommandResult::Fault fault, std::string reason) { return {fault, std::move(reason)}; }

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
