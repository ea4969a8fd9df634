#pragma once

// What the host programs share: a check that says what it found wrong, and whole files.
#include <errno.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace host {

inline std::atomic<int> faults{0};

// Counts a fault and says what it was, as "PROGRAM: what" (the first twenty, for a check in
// a loop). Any thread may call it.
inline void expect(bool condition, const std::string& what) {
    if (condition) return;
    if (faults++ < 20) std::printf("%s: %s\n", program_invocation_short_name, what.c_str());
}

// The program's status: 0, saying what held, when nothing was found wrong; else 1.
inline int status(const char* held) {
    if (faults == 0) std::printf("%s: %s\n", program_invocation_short_name, held);
    return faults == 0 ? 0 : 1;
}

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace host
