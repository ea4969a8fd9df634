#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using Rewrite = EndToEnd;
using RewriteNative = EndToEnd;

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

std::string attributeOf(const fs::path& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
    return length < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(length));
}

// A POSIX ACL as the kernel stores it in "system.posix_acl_access": a version, then
// entries of tag, permissions and id, little-endian.
std::string accessControlList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    const auto append = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    append(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        append(tag, 2);
        append(permissions, 2);
        append(id, 4);
    }
    return bytes;
}

TEST_P(Rewrite, EveryHardLinkSeesTheNewText) {
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    fs::create_hard_link(file("setup.nsi"), file("second-name.nsi"));
    EXPECT_EQ(run({"-nsconfig", "config.xml", "setup.nsi"}).exitCode, 0);
    EXPECT_EQ(read("setup.nsi"), versionFilled);
    EXPECT_EQ(read("second-name.nsi"), versionFilled);
    EXPECT_EQ(fs::hard_link_count(file("setup.nsi")), 2u);
    EXPECT_FALSE(leavesTemporaries(dir()));
}

TEST_P(Rewrite, ANameOrAPathAsLongAsTheSystemAllows) {
    const std::string name = std::string(250, 'n');
    write("config.xml", versionDocument);
    write(name, versionScript);
    run({"-nsconfig", "config.xml", name});
    EXPECT_EQ(read(name), versionFilled);
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", name}));
    if (GetParam().name != "native") return;  // Windows paths end far sooner

    // A relative path of almost PATH_MAX bytes, whose file name is short.
    std::string deep;
    while (deep.size() < 3800) deep += std::string(199, 'd') + "/";
    fs::create_directories(file(deep));
    write(deep + "s", versionScript);
    run({"-nsconfig", "config.xml", deep + "s"});
    EXPECT_EQ(read(deep + "s"), versionFilled);
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// "user.DOSATTRIB" is where Wine keeps the Windows attributes: 0x2 is hidden.
TEST_P(Rewrite, ExtendedAttributesAndTheHiddenAttributeStay) {
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    if (setxattr(file("setup.nsi").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no extended attributes: " << std::strerror(errno);
    }
    ASSERT_EQ(setxattr(file("setup.nsi").c_str(), "user.origin", "build 7", 7, 0), 0);
    run({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(read("setup.nsi"), versionFilled);
    EXPECT_EQ(attributeOf(file("setup.nsi"), "user.DOSATTRIB"), "0x2");
    if (GetParam().name == "native") {
        // Windows knows no such attribute; Wine keeps only those it maps to its own.
        EXPECT_EQ(attributeOf(file("setup.nsi"), "user.origin"), "build 7");
    }
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// The mode that a file of this mode has after an ordinary overwrite by this caller (`>`):
// the kernel clears the set-ID bits when a writer without CAP_FSETID writes, as a user
// who is not root.
mode_t modeAfterAnOverwrite(const fs::path& path, mode_t mode) {
    std::FILE* created = std::fopen(path.c_str(), "w");
    EXPECT_NE(created, nullptr) << path;
    if (created != nullptr) std::fclose(created);
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, "x", 1), 1) << path;
    close(fd);
    return statusOf(path).st_mode & 07777;
}

TEST_P(RewriteNative, ModeBitsAndAccessControlListsStay) {
    // Not for instconf.exe: Windows files have no mode bits.
    write("config.xml", versionDocument);
    for (const mode_t mode : {02775, 04755, 01664, 0600, 0640}) {
        const mode_t overwritten = modeAfterAnOverwrite(file("overwritten-by-the-shell"), mode);
        write("setup.nsi", versionScript);
        ASSERT_EQ(chmod(file("setup.nsi").c_str(), mode), 0);
        run({"-nsconfig", "config.xml", "setup.nsi"});
        EXPECT_EQ(read("setup.nsi"), versionFilled) << std::oct << mode;
        EXPECT_EQ(statusOf(file("setup.nsi")).st_mode & 07777, overwritten)
            << std::oct << mode << " becomes " << overwritten << " after an overwrite by this user";
    }

    // user::rw- user:nobody:rw- group::r-- mask::rw- other::r--
    const std::string acl = accessControlList(
        {{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
    write("setup.nsi", versionScript);
    if (setxattr(file("setup.nsi").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    }
    const mode_t withAcl = statusOf(file("setup.nsi")).st_mode & 07777;
    run({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(read("setup.nsi"), versionFilled);
    EXPECT_EQ(attributeOf(file("setup.nsi"), "system.posix_acl_access"), acl);
    EXPECT_EQ(statusOf(file("setup.nsi")).st_mode & 07777, withAcl);
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// What an ordinary overwrite keeps, both builds keep: under Wine too a private file stays
// private, and an output named by a dangling link is made where the link points.
TEST_P(Rewrite, PrivateModesAndDanglingLinksStay) {
    write("config.xml", versionDocument);
    for (const mode_t mode : {0600, 0640, 0700}) {
        write("setup.nsi", versionScript);
        ASSERT_EQ(chmod(file("setup.nsi").c_str(), mode), 0);
        run({"-nsconfig", "config.xml", "setup.nsi"});
        EXPECT_EQ(read("setup.nsi"), versionFilled) << std::oct << mode;
        EXPECT_EQ(statusOf(file("setup.nsi")).st_mode & 07777, mode) << std::oct << mode;
    }
    fs::create_directory(file("out"));
    fs::create_symlink("out/version.txt", file("version.txt"));
    run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"});
    EXPECT_TRUE(fs::is_symlink(file("version.txt")));
    EXPECT_EQ(read("out/version.txt"), "3.2.1.0");
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// The flags that chattr sets (no dump, no access time, synchronous writes) stay with a file
// that is replaced by rename.
TEST_P(RewriteNative, FileFlagsStay) {
    // Not for instconf.exe: a Windows program cannot see a file's Linux flags.
    write("config.xml", versionDocument);
    write("setup.nsi", versionScript);
    const int fd = open(file("setup.nsi").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system keeps no flags";
    }
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    flags |= wanted;
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
    const ino_t before = statusOf(file("setup.nsi")).st_ino;
    run({"-nsconfig", "config.xml", "setup.nsi"});
    EXPECT_EQ(read("setup.nsi"), versionFilled);
    EXPECT_NE(statusOf(file("setup.nsi")).st_ino, before) << "not replaced by rename";
    const int after = open(file("setup.nsi").c_str(), O_RDONLY);
    ASSERT_GE(after, 0);
    ASSERT_EQ(ioctl(after, FS_IOC_GETFLAGS, &flags), 0);
    close(after);
    EXPECT_EQ(flags & wanted, wanted);
}

// XFS's own flags (no defragmenting, an extent size hint) and its extent size hints stay
// with a script and an output that are replaced by rename, on XFS in a loop image.
TEST_P(RewriteNative, XfsFlagsAndExtentSizeHintsStay) {
    // Not for instconf.exe: a Windows program cannot see a file's Linux flags.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a loop image needs root";
    const fs::path image = file("xfs.img"), disk = file("xfs");
    writeBytes(image, "");
    fs::resize_file(image, 320u << 20);  // the least that mkfs.xfs makes; sparse
    const ProcessResult made = runProcess({"mkfs.xfs", "-q", "-f", image.string()});
    if (made.exitCode != 0) GTEST_SKIP() << "mkfs.xfs cannot make a file system here: " << made.output;
    fs::create_directory(disk);
    const ProcessResult mounted = runProcess({"mount", "-o", "loop", image.string(), disk.string()});
    if (mounted.exitCode != 0) GTEST_SKIP() << "cannot mount a loop image here: " << mounted.output;
    struct Unmount {
        fs::path disk;
        ~Unmount() { runProcess({"umount", disk.string()}); }
    } unmount{disk};

    write("config.xml", versionDocument);
    const std::uint32_t wanted = FS_XFLAG_EXTSIZE | FS_XFLAG_NODEFRAG;
    for (const char* name : {"xfs/setup.nsi", "xfs/version.txt"}) {
        write(name, "");  // an extent size hint is set on an empty file
        const int fd = open(file(name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct fsxattr attributes {};
        ASSERT_EQ(ioctl(fd, FS_IOC_FSGETXATTR, &attributes), 0);
        attributes.fsx_xflags |= wanted;
        attributes.fsx_extsize = 1u << 20;
        ASSERT_EQ(ioctl(fd, FS_IOC_FSSETXATTR, &attributes), 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, versionScript, std::strlen(versionScript)), static_cast<ssize_t>(std::strlen(versionScript)));
        close(fd);
    }
    const ino_t before = statusOf(file("xfs/setup.nsi")).st_ino;
    EXPECT_EQ(run({"-nsconfig", "config.xml", "xfs/setup.nsi"}).exitCode, 0);
    EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", "xfs/version.txt"}).exitCode, 0);
    EXPECT_EQ(read("xfs/setup.nsi"), versionFilled);
    EXPECT_EQ(read("xfs/version.txt"), "3.2.1.0");
    EXPECT_NE(statusOf(file("xfs/setup.nsi")).st_ino, before) << "not replaced by rename";
    for (const char* name : {"xfs/setup.nsi", "xfs/version.txt"}) {
        const int fd = open(file(name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        struct fsxattr attributes {};
        EXPECT_EQ(ioctl(fd, FS_IOC_FSGETXATTR, &attributes), 0);
        close(fd);
        EXPECT_EQ(attributes.fsx_xflags & wanted, wanted) << name;
        EXPECT_EQ(attributes.fsx_extsize, 1u << 20) << name;
    }
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// Where a new file could not take the old one's place unnoticed, the old one is
// overwritten, as any program that writes a file would: the caller may write the file but
// not the directory, the file is another user's, or its group is not the caller's own.
TEST_P(RewriteNative, AnotherUserWritesWhatItMayOverwrite) {
    // Not for instconf.exe: Wine's prefix is root's: another user cannot start it.
    if (geteuid() != 0) GTEST_SKIP() << "setting the scene up for another user needs root";
    const gid_t sharedGroup = 4242;
    const struct {
        const char* what;
        const char* folder;
        mode_t folderMode;
        gid_t group;
        mode_t fileMode;
        std::vector<std::string> caller;
    } cases[] = {
        {"a folder the caller may not write", "locked", 0755, 0, 0666,
         {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}},
        {"another user's file in a sticky folder", "sticky", 01777, 0, 0666,
         {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}},
        {"a file of a group the caller belongs to", "shared", 0777, sharedGroup, 0664,
         {"setpriv", "--reuid=65534", "--regid=65534", "--groups=4242"}},
    };
    write("config.xml", versionDocument);
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    for (const auto& c : cases) {
        fs::create_directory(file(c.folder));
        ASSERT_EQ(chmod(file(c.folder).c_str(), c.folderMode), 0);
        const std::string scriptPath = std::string(c.folder) + "/setup.nsi";
        write(scriptPath, versionScript);
        ASSERT_EQ(chown(file(scriptPath).c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(file(scriptPath).c_str(), c.fileMode), 0);
        ProcessOptions options;
        options.wrapper = c.caller;
        const ProcessResult result = run({"-nsconfig", "config.xml", scriptPath}, options);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.output;
        EXPECT_EQ(read(scriptPath), versionFilled) << c.what;
        const struct stat status = statusOf(file(scriptPath));
        EXPECT_EQ(status.st_uid, 0u) << c.what;
        EXPECT_EQ(status.st_gid, c.group) << c.what;
        EXPECT_EQ(status.st_mode & 07777, c.fileMode) << c.what;
    }
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// A script mounted into a container as a single file cannot be renamed over.
TEST_P(RewriteNative, AFileMountedOnItsOwnIsWrittenThroughTheMount) {
    // Not for instconf.exe: the wine server, which opens files for Wine, runs outside the test's mount namespace.
    if (runProcess({"unshare", "-m", "true"}).exitCode != 0) GTEST_SKIP() << "no private mount namespace here";
    write("config.xml", versionDocument);
    write("host.nsi", versionScript);
    write("setup.nsi", "the mount point's own content");
    ProcessOptions options;
    options.wrapper = {"unshare", "-m", "sh", "-c", "mount --bind host.nsi setup.nsi && exec \"$@\"", "sh"};
    EXPECT_EQ(run({"-nsconfig", "config.xml", "setup.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("host.nsi"), versionFilled);
    EXPECT_EQ(read("setup.nsi"), "the mount point's own content");
    EXPECT_FALSE(leavesTemporaries(dir()));
}

// Written in place (a second link forces it), the new content's end is reserved and
// written before the first byte changes: no room for it (here a file-size limit) leaves
// the old content whole, whether the new content is longer or shorter than the old.
TEST_P(Rewrite, NoRoomForTheNewContentLeavesAFileWrittenInPlaceByteIdentical) {
    std::string large;
    while (large.size() < 256 * 1024) large += versionScript;
    const struct {
        const char* value;
        long long limit;
    } cases[] = {
        {"a version far longer than its placeholder", static_cast<long long>(large.size()) + 4096},
        {"1.0", 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write("config.xml", appConfig(std::string(R"(<item name="ns_app_version" value=")") + c.value + "\"/>"));
        write("setup.nsi", large);
        fs::remove(file("second-name.nsi"));
        fs::create_hard_link(file("setup.nsi"), file("second-name.nsi"));
        ProcessOptions limited;
        limited.fileSizeLimit = c.limit;
        const ProcessResult result = run({"-nsconfig", "config.xml", "setup.nsi"}, limited);
        EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal;
        EXPECT_TRUE(read("setup.nsi") == large) << "the file changed";
        EXPECT_TRUE(read("second-name.nsi") == large) << "the file changed";
        EXPECT_FALSE(leavesTemporaries(dir()));
    }
}

// A disk with room for the new content but not for a second copy beside the old one: the
// new content goes in place, as an overwrite with > would put it.
TEST_P(RewriteNative, ADiskTooFullForASecondCopyIsWrittenInPlace) {
    // Not for instconf.exe: the wine server, which opens files for Wine, runs outside the test's mount namespace.
    if (geteuid() != 0 || runProcess({"unshare", "-m", "true"}).exitCode != 0) {
        GTEST_SKIP() << "mounting a small file system needs root and a private mount namespace";
    }
    std::string large, filled;
    while (large.size() < 1536 * 1024) {
        large += versionScript;
        filled += versionFilled;
    }
    write("config.xml", versionDocument);
    write("large.nsi", large);
    ProcessOptions options;
    options.wrapper = {"unshare", "-m", "sh", "-c",
                       "mkdir disk && mount -t tmpfs -o size=2m tmpfs disk && cp large.nsi disk/setup.nsi && \"$@\"; "
                       "cp disk/setup.nsi after.nsi; ls -A disk >left.txt",
                       "sh"};
    EXPECT_EQ(run({"-nsconfig", "config.xml", "disk/setup.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("after.nsi"), filled);
    EXPECT_EQ(read("left.txt"), "setup.nsi\n");
}

INSTANTIATE_TEST_SUITE_P(, Rewrite, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, RewriteNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
