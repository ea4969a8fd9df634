#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What makes a file the same file to its users besides its content, on POSIX systems.
namespace instconf {

// A file's extended attributes (POSIX ACLs among them), names with their values, sorted.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// None when they cannot all be read.
std::optional<Attributes> attributesOf(int fd);

// Why a new file in directory could not take the place of target without a difference that
// an ordinary overwrite would not make; empty when it could.
std::string renameObstacle(const struct stat& target, const struct stat& directory, int directoryFd);

// Gives the new file fd the owner, group, mode and extended attributes of target, and
// checks that they arrived: false when any did not.
bool giveIdentity(int fd, const struct stat& target, const Attributes& attributes);

}  // namespace instconf
