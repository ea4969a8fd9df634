#pragma once

#include <cstdint>
#include <optional>

// Linux: the room on the file system that holds an open file, as the caller may use it, for
// the writer and for what instconf-check predicts of it.
namespace instconf {

// The bytes that the caller may still write there: what the file system leaves to every
// user, and for root also what it keeps back for root, less what it lets nobody take
// (ext4's reserved clusters; on btrfs, the room that data cannot take). A kernel's file
// system (/proc, /sys) has no disk to fill: 4 GiB, the most that is held for it. None where
// the system does not tell.
std::optional<std::uint64_t> freeSpaceForTheCaller(int fd);

// True where an overwrite of a file's blocks takes new ones: a copy-on-write file system
// that does not overwrite this file where it is (btrfs, unless the file is nodatacow).
bool overwriteTakesNewBlocks(int fd);

}  // namespace instconf
