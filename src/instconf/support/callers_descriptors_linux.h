#pragma once

#include <sys/stat.h>

// Linux: the descriptors that a program of the project inherited from its caller, recorded
// once at its start. Only those are the caller's own streams: a descriptor that a host
// program opened itself, which nothing tells apart from an inherited one, is just another
// reader of the file.
namespace instconf {

// For the programs' main alone, first thing, before any thread starts or file opens:
// records every descriptor the program was started with. Without it, which is how a host
// program that calls the library has it, no descriptor is the caller's.
void recordCallersDescriptors();

struct CallersHold {
    bool stream = false;          // a descriptor that the caller handed down holds the file
    bool standardStream = false;  // of those, its standard input, output or error
};

// Which of the recorded descriptors hold file. Asks the system nothing.
CallersHold callersHold(const struct stat& file);

}  // namespace instconf
