#include "instconf/check/pe_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace instconf {
namespace {

void put16(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

constexpr std::uint32_t subdirectory = 0x80000000;

// A 64-bit Windows program file as far as the reader goes: the DOS header that leads to the
// PE header, one section of resources at 0x200 (RVA 0x1000), and in it the version resource
// in as many languages, all of one block that holds only its key.
std::string programWith(std::uint32_t languages) {
    std::string bytes(0x200, '\0');
    bytes[0] = 'M', bytes[1] = 'Z';
    put32(bytes, 0x3C, 0x40);
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    put16(bytes, 0x46, 1);                 // one section
    put16(bytes, 0x54, 240);               // the optional header's size
    put16(bytes, 0x58, 0x20B);             // PE32+
    put32(bytes, 0x58 + 108, 16);          // data directories
    put32(bytes, 0x58 + 112 + 16, 0x1000);  // the resources' RVA
    const std::size_t section = 0x58 + 240;
    const std::uint32_t dataEntry = 0x48 + 8 * languages, block = dataEntry + 16;
    put32(bytes, section + 8, block + 40);
    put32(bytes, section + 12, 0x1000);
    put32(bytes, section + 16, block + 40);
    put32(bytes, section + 20, 0x200);
    const std::size_t resources = 0x200;
    put16(bytes, resources + 14, 1);  // the types: RT_VERSION
    put32(bytes, resources + 16, 16);
    put32(bytes, resources + 20, subdirectory | 0x18);
    put16(bytes, resources + 0x18 + 14, 1);  // the names: 1
    put32(bytes, resources + 0x18 + 16, 1);
    put32(bytes, resources + 0x18 + 20, subdirectory | 0x30);
    put16(bytes, resources + 0x30 + 14, languages);
    for (std::uint32_t i = 0; i < languages; ++i) {
        put32(bytes, resources + 0x40 + 8 * i, 0x409);
        put32(bytes, resources + 0x44 + 8 * i, dataEntry);
    }
    put32(bytes, resources + dataEntry, 0x1000 + block);
    put32(bytes, resources + dataEntry + 4, 40);
    const std::u16string key = u"VS_VERSION_INFO";
    put16(bytes, resources + block, 40);
    for (std::size_t i = 0; i < key.size(); ++i) put16(bytes, resources + block + 6 + 2 * i, key[i]);
    bytes.resize(resources + block + 40, '\0');
    return bytes;
}

// The reader's view of bytes as a file of size bytes, the part past them a hole of zeros,
// and how much it read.
struct File {
    std::string bytes;
    std::uint64_t size;
    std::uint64_t read = 0;

    std::optional<VersionResource> versionResource(std::string& failure) {
        const ReadAt reader = [this](std::uint64_t offset, std::size_t count) -> std::optional<std::string> {
            read += count;
            std::string piece = offset < bytes.size() ? bytes.substr(offset, count) : "";
            piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, size - std::min(offset, size))), '\0');
            return piece;
        };
        return readProgramVersion(size, reader, failure);
    }
};

constexpr std::uint64_t gigabyte = std::uint64_t{1} << 30;

TEST(PeFile, ReadsOnlyTheTablesThatLeadToTheVersionResource) {
    File file{programWith(2), 3 * gigabyte};  // the tail of an installer: its payload
    std::string failure;
    const std::optional<VersionResource> resource = file.versionResource(failure);
    ASSERT_TRUE(resource) << failure;
    EXPECT_FALSE(resource->productVersion);
    EXPECT_LE(file.read, file.bytes.size());
}

TEST(PeFile, RefusesWhatIsNoProgramOrLeadsTooFar) {
    std::string farHeader = programWith(1);
    put32(farHeader, 0x3C, 0xFFFFFFF0);
    std::string manySections = programWith(1);
    put16(manySections, 0x46, 0xFFFF);
    const std::string manyLanguages = programWith(0xFFFF);
    const struct {
        const char* what;
        std::string bytes;
        std::uint64_t size;  // past the bytes, zeros
        const char* failure;
        std::uint64_t mostRead;
    } cases[] = {
        {"3 GB of zeros", "", 3 * gigabyte, "not a Windows program", 64},
        {"a program of 5 GB", programWith(1), 5 * gigabyte, "is larger than 4 GiB, which no Windows program can be", 0},
        {"its PE header past its end", farHeader, farHeader.size(), "not a Windows program", 64},
        {"65535 sections past its end", manySections, manySections.size(),
         "not a Windows program: its headers do not fit in it", 0x200},
        {"65535 languages", manyLanguages, manyLanguages.size(),
         "has tables that lead to more than a program's resources (over 4 MiB)", peReadLimit},
        {"a program without its resources", programWith(1).substr(0, 0x200), 0x200,
         "has no version resource: it is not an installer that makensis built with VIProductVersion", 0x200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File file{c.bytes, c.size};
        std::string failure;
        EXPECT_FALSE(file.versionResource(failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_LE(file.read, c.mostRead);
    }
}

// A file that ends before its size, or whose read fails, cannot be read.
TEST(PeFile, AFailedReadIsSaid) {
    const std::string bytes = programWith(1);
    const ReadAt shortened = [&bytes](std::uint64_t offset, std::size_t count) -> std::optional<std::string> {
        if (offset >= 0x200) return std::nullopt;
        return bytes.substr(offset, count);
    };
    std::string failure;
    EXPECT_FALSE(readProgramVersion(bytes.size(), shortened, failure));
    EXPECT_EQ(failure, "cannot be read");
}

}  // namespace
}  // namespace instconf
