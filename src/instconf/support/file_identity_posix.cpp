/*
 * Reads what a file carries besides its content, tells why a rename would lose some of it, and
 * gives it to another open file. The attributes that attributesOf reads from the old file are what
 * giveIdentity expects for the new one, and giveAttributes reads them back through the same
 * function to check the result. Nothing is kept between calls, and a failed step is reported but
 * not undone, so a file that giveIdentity refused may be partly changed.
 */
#include "instconf/support/file_identity_posix.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace instconf {
namespace {

// The effective group is asked for separately because POSIX leaves open whether getgroups lists
// it.
bool isCallersGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Makes the attributes of fd exactly wanted. Only what differs is set or removed: a new
// file may already carry what it should (a security label), and may not be allowed to
// change it.
bool giveAttributes(int fd, const Attributes& wanted) {
    const std::optional<Attributes> current = attributesOf(fd);
    if (!current) return false;
    for (const auto& [name, value] : wanted) {
        if (std::find(current->begin(), current->end(), std::make_pair(name, value)) != current->end()) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    for (const auto& entry : *current) {
        const auto named = [&](const auto& other) { return other.first == entry.first; };
        if (std::none_of(wanted.begin(), wanted.end(), named) && ::fremovexattr(fd, entry.first.c_str()) != 0) {
            return false;
        }
    }
    // Compares whole lists, order included, so wanted must be sorted as attributesOf sorts; a
    // failed read compares unequal and gives false.
    return attributesOf(fd) == wanted;
}

}  // namespace

std::optional<Attributes> attributesOf(int fd) {
    for (int attempt = 0; attempt < 5; ++attempt) {  // the list may change between two calls
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // A file system without extended attributes counts as a file that has none, so two such
        // files still match.
        if (size < 0) return errno == ENOTSUP ? std::optional<Attributes>(Attributes()) : std::nullopt;
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
        // ERANGE means that the list outgrew the buffer since its size was asked, so both calls
        // are made again.
        if (listed < 0 && errno == ERANGE) continue;
        if (listed < 0) return std::nullopt;
        names.resize(static_cast<std::size_t>(listed));
        Attributes attributes;
        for (std::size_t start = 0; start < names.size();) {
            const std::string name = names.c_str() + start;
            // The names lie end to end, each closed by a NUL: "user.a" and "user.b" take 14 bytes,
            // and start goes 0, 7, 14.
            start += name.size() + 1;
            const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (length < 0) return std::nullopt;
            std::string value(static_cast<std::size_t>(length), '\0');
            const ssize_t read = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (read < 0) return std::nullopt;
            value.resize(static_cast<std::size_t>(read));
            attributes.emplace_back(name, std::move(value));
        }
        std::sort(attributes.begin(), attributes.end());
        return attributes;
    }
    return std::nullopt;
}

// The first obstacle found is the one reported. Root skips the owner and group tests, since it can
// give a new file any owner and group.
std::string renameObstacle(const struct stat& target, const struct stat& directory, int directoryFd) {
    const bool root = ::geteuid() == 0;
    if (target.st_nlink > 1) return "the file has more than one link";
    if (!root && target.st_uid != ::geteuid()) return "the file belongs to another user";
    if (!root && !isCallersGroup(target.st_gid)) return "the file's group is not one of the caller's";
    if (target.st_dev != directory.st_dev) return "the file is mounted on its own";
    if (::faccessat(directoryFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return "the directory may not be written";
    return {};
}

// The system may drop a set-group-ID bit silently, hence the check at the end.
bool giveIdentity(int fd, const struct stat& target, const Attributes& attributes) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if ((status.st_uid != target.st_uid || status.st_gid != target.st_gid) &&
        ::fchown(fd, target.st_uid, target.st_gid) != 0) {
        return false;
    }
    // The mode comes after the attributes, because setting an access ACL rewrites permission bits.
    // The mask drops the file type: 0100644 becomes 0644.
    if (!giveAttributes(fd, attributes) || ::fchmod(fd, target.st_mode & 07777) != 0) return false;
    return ::fstat(fd, &status) == 0 && status.st_uid == target.st_uid && status.st_gid == target.st_gid &&
           (status.st_mode & 07777) == (target.st_mode & 07777);
}

}  // namespace instconf
