#include "instconf/check/write_obstacles.h"

#include <windows.h>

#include "instconf/support/run_turn_win32.h"
#include "instconf/support/wide_win32.h"

namespace instconf {

// Windows has neither a file-size limit nor append-only files; a program that is running
// cannot be opened for writing, which the plain report's open already finds. The turn that
// runs of the file take may be kept from them by another program.
std::vector<std::string> writeObstacles(const WideString& path, std::uint64_t newSize) {
    std::vector<std::string> obstacles;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(asWide(path), GetFileExInfoStandard, &data) != 0;
    if (exists && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return obstacles;
    if (exists) {
        if (std::string why = runTurnObstacle(path); !why.empty()) obstacles.push_back("instconf refuses it: " + why);
    }
    const std::uint64_t oldSize = exists ? (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow : 0;
    const std::uint64_t needed = newSize > oldSize ? newSize - oldSize : 0;  // see the Linux file
    WideString folder = path;
    const std::size_t separator = folder.find_last_of(u"\\/");
    folder = separator == WideString::npos ? WideString(u".") : folder.substr(0, separator + 1);
    ULARGE_INTEGER free{};
    if (needed > 0 && GetDiskFreeSpaceExW(asWide(folder), &free, nullptr, nullptr) && free.QuadPart < needed) {
        obstacles.push_back("the disk has room for " + std::to_string(free.QuadPart) + " bytes, and the write needs " +
                            std::to_string(needed) + " (the disk is full)");
    }
    return obstacles;
}

}  // namespace instconf
