// A script on a disk that has no room for its new content: the run gives up with the file
// byte-identical, and the memory it holds meanwhile stays within what could be written.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "commands/five_passes.h"
#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using FullDisk = EndToEnd;
using FullDiskNative = EndToEnd;

// A small file system mounted on a folder for the length of a test (root only): a tmpfs,
// or ext4 on a loop device. Mounted where the Wine server sees it too.
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, const std::string& kind) : mountPoint_(dir / "disk") {
        if (geteuid() != 0) {
            skip_ = "mounting a file system needs root";
            return;
        }
        fs::create_directory(mountPoint_);
        std::vector<std::string> mount = {"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mountPoint_.string()};
        if (kind != "tmpfs") {
            const fs::path image = dir / ("disk." + kind);
            writeBytes(image, "");
            // XFS's smallest, and btrfs's with data and metadata apart (sparse images)
            fs::resize_file(image, kind == "xfs" ? 300u << 20 : kind == "btrfs" ? 120u << 20 : 8u << 20);
            const std::vector<std::string> make = kind == "xfs"     ? std::vector<std::string>{"mkfs.xfs", "-q", "-f", image.string()}
                                                  : kind == "btrfs" ? std::vector<std::string>{"mkfs.btrfs", "-q", "-f", image.string()}
                                                                    : std::vector<std::string>{"mkfs.ext4", "-q", "-F", image.string()};
            if (runProcess(make).exitCode != 0) {
                skip_ = "mkfs." + kind + " cannot make a file system here";
                return;
            }
            mount = {"mount", "-o", "loop", image.string(), mountPoint_.string()};
        }
        const ProcessResult mounted = runProcess(mount);
        if (mounted.exitCode != 0) skip_ = "cannot mount " + kind + " here: " + mounted.output;
        mounted_ = mounted.exitCode == 0;
    }
    ~SmallDisk() {
        if (mounted_) runProcess({"umount", mountPoint_.string()});
    }
    const std::string& skipReason() const { return skip_; }

    // Fills the disk until only about free bytes are left.
    void leaveFree(std::uintmax_t free) const {
        struct statvfs disk {};
        ASSERT_EQ(statvfs(mountPoint_.c_str(), &disk), 0);
        const std::uintmax_t available = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
        ASSERT_GT(available, free);
        writeBytes(mountPoint_ / "filler", std::string(available - free, 'f'));
    }

    // Fills the disk until it takes not one more byte from the caller: for root, what it
    // keeps back for root too.
    void fill() const {
        const int fd = open((mountPoint_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(1u << 20, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.data(), size) > 0) {
            }
        }
        fsync(fd);
        close(fd);
        ASSERT_NE(writeFile(mountPoint_ / "probe", "x"), 0) << "the disk still takes a byte";
    }

private:
    // A new file with bytes written and flushed: 0, or the system's error.
    static int writeFile(const fs::path& path, const std::string& bytes) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
        const int error = written ? 0 : errno;
        close(fd);
        unlink(path.c_str());
        return error;
    }

    fs::path mountPoint_;
    std::string skip_;
    bool mounted_ = false;
};

// A script of size bytes made of lines that hold one placeholder each.
std::string scriptOf(std::size_t size) {
    std::string script;
    while (script.size() < size) script += "  WriteRegStr HKLM \"Software\" \"Version\" \"PRODUCT_VERSION_VALUE\"\r\n";
    return script;
}

// A 512 KB script that would grow to 2.4 MB, with 200 KB left on the disk: by rename (one
// link, the temporary file fills the disk) or in place (a second link), the run gives up
// and the script keeps its bytes and its size.
TEST_P(FullDisk, NoRoomLeavesTheScriptByteIdentical) {
    const std::string script = scriptOf(512 * 1024);
    const std::string longVersion(300, '9');
    write("config.xml", appConfig("<item name=\"ns_app_version\" value=\"" + longVersion + "\"/>"));
    for (const char* kind : {"tmpfs", "ext4"}) {
        for (const bool secondLink : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (secondLink ? ", two links" : ", one link"));
            const SmallDisk disk(dir(), kind);
            if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
            write("disk/setup.nsi", script);
            if (secondLink) fs::create_hard_link(file("disk/setup.nsi"), file("disk/second.nsi"));
            disk.leaveFree(200 * 1024);
            const ProcessResult result = run({"-nsconfig", "config.xml", "disk/setup.nsi"});
            EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal;
            EXPECT_EQ(fs::file_size(file("disk/setup.nsi")), script.size());
            EXPECT_TRUE(read("disk/setup.nsi") == script) << "the script changed";
            EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
        }
    }
}

// Room that an overwrite in place needs inside the old length: a sparse script's hole takes
// new blocks when it is written. With too few left the run gives up before a byte changes.
TEST_P(FullDiskNative, ASparseScriptWithoutRoomForItsHolesStaysAsItWas) {
    // Not for instconf.exe: a Windows program under Wine cannot see a Unix file's holes.
    const SmallDisk disk(dir(), "tmpfs");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    write("config.xml", versionDocument);
    write("disk/setup.nsi", versionScript);
    fs::resize_file(file("disk/setup.nsi"), 3u << 20);  // a hole of 3 MB after the placeholder
    fs::create_hard_link(file("disk/setup.nsi"), file("disk/second.nsi"));
    const std::string script = *read("disk/setup.nsi");
    disk.leaveFree(1u << 20);
    EXPECT_EQ(run({"-nsconfig", "config.xml", "disk/setup.nsi"}).exitCode, 0);
    EXPECT_TRUE(read("disk/setup.nsi") == script) << "the script changed";
    EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
}

// A script written in place (a second link) with less room left than its size: only what
// grows needs room, so a fill that shrinks it, or grows it by less than the room, is done,
// as an overwrite with dd conv=notrunc would be, on XFS too, which counts a reservation
// of blocks that the file already has as new.
TEST_P(FullDisk, AnOverwriteInPlaceNeedsRoomOnlyForWhatGrows) {
    const std::string script = scriptOf(4u << 20);
    for (const char* kind : {"ext4", "xfs"}) {
        for (const char* version : {"3.2.1.0", "3.2.1.0-build-1234567"}) {  // shrinks, grows by 64 KB
            SCOPED_TRACE(std::string(kind) + ", " + version);
            const SmallDisk disk(dir(), kind);
            if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
            write("config.xml", appConfig(std::string("<item name=\"ns_app_version\" value=\"") + version + "\"/>"));
            write("disk/setup.nsi", script);
            fs::create_hard_link(file("disk/setup.nsi"), file("disk/second.nsi"));
            disk.leaveFree(1u << 20);
            EXPECT_EQ(run({"-nsconfig", "config.xml", "disk/setup.nsi"}).exitCode, 0);
            const std::string filled = replaceEvery(script, "PRODUCT_VERSION_VALUE", version);
            EXPECT_TRUE(read("disk/setup.nsi") == filled) << "the script was not filled";
            EXPECT_TRUE(read("disk/second.nsi") == filled);
            EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
        }
    }
}

// An output that did not exist, named through a link that leads nowhere yet: a value the
// disk cannot take leaves no file behind, as for any new output.
TEST_P(FullDisk, ANewOutputThatCannotBeWrittenLeavesNoFile) {
    const SmallDisk disk(dir(), "tmpfs");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    write("config.xml", appConfig("<item name=\"ns_app_version\" value=\"" + std::string(2u << 20, '9') + "\"/>"));
    fs::create_symlink("target.txt", file("disk/link.txt"));
    disk.leaveFree(256 * 1024);
    for (const char* output : {"disk/new.txt", "disk/link.txt"}) {
        EXPECT_EQ(run({"-getconfigure", "config.xml", "ns_app_version", output}).exitCode, 0) << output;
    }
    EXPECT_FALSE(fs::exists(file("disk/new.txt")));
    EXPECT_FALSE(fs::exists(file("disk/target.txt")));
    EXPECT_TRUE(fs::is_symlink(file("disk/link.txt")));
    EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
}

// Values that each bring in the next placeholder a thousand times would make some 10^15
// bytes. On a full disk the run stops once the content could no longer be written, well
// before its memory runs out (here a limit of 256 MB; under it a run that held all it made
// would fail to allocate, and a memory cgroup's OOM killer would end it).
TEST_P(FullDisk, MemoryHeldForAnOverwriteStaysWithinWhatCouldBeWritten) {
    const auto repeated = [](const std::string& text) {
        std::string result;
        for (int i = 0; i < 1000; ++i) result += text;
        return result;
    };
    write("config.xml",
          appConfig("<item name=\"ns_app_displayname\" value=\"" + repeated("PRODUCT_INTERNAL_NAME_VALUE") + "\"/>" +
                    "<item name=\"ns_app_internalname\" value=\"" + repeated("PRODUCT_VERSION_VALUE") + "\"/>" +
                    "<item name=\"ns_app_version\" value=\"" + repeated("PRODUCT_PUBLISHER_VALUE") + "\"/>" +
                    "<item name=\"ns_app_publisher\" value=\"" + repeated("PRODUCT_LEGAL_VALUE") + "\"/>" +
                    "<item name=\"ns_app_legal\" value=\"" + repeated("x") + "\"/>"));
    const std::string script = "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n";
    for (const bool secondLink : {false, true}) {
        SCOPED_TRACE(secondLink ? "two links" : "one link");
        const SmallDisk disk(dir(), "tmpfs");
        if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
        write("disk/setup.nsi", script);
        if (secondLink) fs::create_hard_link(file("disk/setup.nsi"), file("disk/second.nsi"));
        ProcessOptions options;
#ifndef INSTCONF_SANITIZE
        // AddressSanitizer and Wine reserve more address space than that.
        if (GetParam().name == "native") options.memoryLimit = 256ll << 20;
#endif
        const ProcessResult result = run({"-nsconfig", "config.xml", "disk/setup.nsi"}, options);
        EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal;
        EXPECT_EQ(read("disk/setup.nsi"), script);
        EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
    }
}

// Root on a disk that takes nothing more, not even from root: ext4 still counts its own
// reserved clusters as free, and btrfs room that data cannot take (tmpfs does not). instconf-check says
// that a new output cannot be written, and --run names the full disk as the cause, where
// instconf fails. A fill that shrinks the script is done in place on ext4; on btrfs every
// overwritten block takes a new one, so that fails too, and is foretold.
TEST_P(FullDiskNative, AFullDiskIsForetoldAndNamedAsRootSeesIt) {
    // Not for instconf.exe: root's share of a Unix file system is seen by the native build.
    write("config.xml", versionDocument);
    const std::string script = scriptOf(256 * 1024);
    const std::string filled = replaceEvery(script, "PRODUCT_VERSION_VALUE", "3.2.1.0");
    const std::string noRoom = "(no room left on the device)";
    for (const char* kind : {"ext4", "btrfs", "tmpfs"}) {
        SCOPED_TRACE(kind);
        const SmallDisk disk(dir(), kind);
        if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
        write("disk/setup.nsi", script);
        disk.fill();
        const std::vector<std::string> query = {"-getconfigure", "config.xml", "ns_app_version", "disk/version.txt"};
        const ProcessResult foretold = check(query);
        EXPECT_EQ(foretold.exitCode, 1) << foretold.output;
        EXPECT_NE(foretold.output.find(noRoom), std::string::npos) << foretold.output;
        std::vector<std::string> run = {"--run"};
        run.insert(run.end(), query.begin(), query.end());
        const ProcessResult ran = check(run);
        EXPECT_EQ(ran.exitCode, 1) << ran.output;
        EXPECT_NE(ran.output.find(noRoom), std::string::npos) << ran.output;
        EXPECT_FALSE(fs::exists(file("disk/version.txt")));

        const bool copyOnWrite = std::string(kind) == "btrfs";
        const ProcessResult fill = check({"--run", "-nsconfig", "config.xml", "disk/setup.nsi"});
        EXPECT_EQ(fill.exitCode, copyOnWrite ? 1 : 0) << fill.output;
        EXPECT_EQ(fill.output.find(noRoom) != std::string::npos, copyOnWrite) << fill.output;
        EXPECT_TRUE(read("disk/setup.nsi") == (copyOnWrite ? script : filled)) << "the script is not as foretold";
        EXPECT_EQ(temporariesIn(file("disk")), std::vector<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(, FullDisk, ::testing::ValuesIn(binariesUnderTest()), binaryName);
INSTANTIATE_TEST_SUITE_P(, FullDiskNative, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
