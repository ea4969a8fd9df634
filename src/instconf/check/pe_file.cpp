#include "instconf/check/pe_file.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace instconf {
namespace {

std::uint32_t u16(std::string_view bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return 0;
    return static_cast<unsigned char>(bytes[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t u32(std::string_view bytes, std::size_t at) { return u16(bytes, at) | u16(bytes, at + 2) << 16; }

constexpr std::uint64_t largestProgram = std::uint64_t{1} << 32;  // its tables' offsets have 32 bits
constexpr std::uint32_t versionType = 16;                          // RT_VERSION
constexpr std::uint32_t subdirectory = 0x80000000;
// A version block is at most as long as its first word says: what lies past that is never read.
constexpr std::size_t longestBlock = 0xFFFF;
// Each read counts at least this much against the limit, so that a table of many small
// entries cannot make many calls either.
constexpr std::size_t leastRead = 512;

// The file's reads: each of bytes that all lie in the file, together within peReadLimit.
class Reads {
public:
    Reads(std::uint64_t size, const ReadAt& read) : size_(size), read_(read) {}

    // The count bytes at offset; none where they do not all lie in the file, past the limit,
    // or on an error.
    std::optional<std::string> at(std::uint64_t offset, std::size_t count) {
        if (offset > size_ || count > size_ - offset) return std::nullopt;
        const std::size_t cost = std::max(count, leastRead);
        if (cost > peReadLimit - spent_) {
            pastTheLimit_ = true;
            return std::nullopt;
        }
        spent_ += cost;
        std::optional<std::string> bytes = read_(offset, count);
        if (!bytes || bytes->size() != count) {
            failed_ = true;  // the file ends before its size, or cannot be read
            return std::nullopt;
        }
        return bytes;
    }
    // How many whole items of size bytes the file holds from offset on.
    std::uint64_t itemsFrom(std::uint64_t offset, std::size_t size) const {
        return offset < size_ ? (size_ - offset) / size : 0;
    }
    bool failed() const { return failed_; }
    bool pastTheLimit() const { return pastTheLimit_; }

private:
    std::uint64_t size_;
    const ReadAt& read_;
    std::size_t spent_ = 0;
    bool failed_ = false;
    bool pastTheLimit_ = false;
};

struct Section {
    std::uint32_t start;   // its relative virtual address
    std::uint32_t size;    // in memory or in the file, the larger
    std::uint32_t offset;  // of its bytes in the file
};

// The file offset of a relative virtual address; none outside every section.
std::optional<std::uint64_t> offsetOf(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& section : sections) {
        if (rva >= section.start && rva - section.start < section.size) {
            return std::uint64_t{section.offset} + (rva - section.start);
        }
    }
    return std::nullopt;
}

// The entries of the resource directory at offset from the resources' start, or only the
// one for id: each the offset of what it leads to, with the subdirectory bit. The entries
// that lie in the file, where the directory says more.
std::vector<std::uint32_t> entriesOf(Reads& file, std::uint64_t resources, std::uint32_t offset,
                                     std::optional<std::uint32_t> id = std::nullopt) {
    std::vector<std::uint32_t> found;
    const std::uint64_t directory = resources + (offset & ~subdirectory);
    const std::optional<std::string> head = file.at(directory, 16);
    if (!head) return found;
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(u16(*head, 12) + u16(*head, 14), file.itemsFrom(directory + 16, 8)));
    const std::optional<std::string> entries = file.at(directory + 16, 8 * count);
    for (std::size_t i = 0; entries && i < count; ++i) {
        if (!id || u32(*entries, 8 * i) == *id) found.push_back(u32(*entries, 8 * i + 4));
    }
    return found;
}

}  // namespace

std::optional<VersionResource> readProgramVersion(std::uint64_t size, const ReadAt& read, std::string& failure) {
    Reads file(size, read);
    const auto refuse = [&file, &failure](const char* why) {
        failure = file.failed()         ? "cannot be read"
                  : file.pastTheLimit() ? "has tables that lead to more than a program's resources (over 4 MiB)"
                                        : why;
        return std::nullopt;
    };
    if (size > largestProgram) return refuse("is larger than 4 GiB, which no Windows program can be");
    const char notAProgram[] = "not a Windows program";
    const std::optional<std::string> start = file.at(0, 64);
    if (!start || start->compare(0, 2, "MZ") != 0) return refuse(notAProgram);
    const std::uint64_t header = u32(*start, 0x3C);
    const std::optional<std::string> coff = file.at(header, 24);
    if (!coff || coff->compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return refuse(notAProgram);
    const std::size_t optionalSize = u16(*coff, 20);
    const std::size_t sectionCount = u16(*coff, 6);
    const std::optional<std::string> optional = file.at(header + 24, optionalSize);
    const std::optional<std::string> table = file.at(header + 24 + optionalSize, 40 * sectionCount);
    if (!optional || !table) return refuse("not a Windows program: its headers do not fit in it");

    std::vector<Section> sections;
    for (std::size_t at = 0; at < table->size(); at += 40) {
        sections.push_back({u32(*table, at + 12), std::max(u32(*table, at + 8), u32(*table, at + 16)), u32(*table, at + 20)});
    }
    const bool plus = u16(*optional, 0) == 0x20B;  // PE32+, a 64-bit program
    const std::uint32_t directoryCount = u32(*optional, plus ? 108 : 92);
    const std::optional<std::uint64_t> resources =
        directoryCount > 2 ? offsetOf(sections, u32(*optional, (plus ? 112 : 96) + 16)) : std::nullopt;
    // Each language of the first version resource: makensis writes one for each language
    // that has strings.
    std::vector<std::uint32_t> languages;
    if (resources) {
        const std::vector<std::uint32_t> types = entriesOf(file, *resources, 0, versionType);
        const std::vector<std::uint32_t> names =
            !types.empty() && (types[0] & subdirectory) != 0 ? entriesOf(file, *resources, types[0]) : types;
        if (!names.empty() && (names[0] & subdirectory) != 0) languages = entriesOf(file, *resources, names[0]);
    }
    std::optional<VersionResource> resource;
    for (const std::uint32_t language : languages) {
        if ((language & subdirectory) != 0) continue;
        const std::optional<std::string> data = file.at(*resources + language, 16);
        const std::optional<std::uint64_t> block = data ? offsetOf(sections, u32(*data, 0)) : std::nullopt;
        const std::size_t length = std::min<std::size_t>(data ? u32(*data, 4) : 0, longestBlock);
        const std::optional<std::string> bytes = block ? file.at(*block, length) : std::nullopt;
        std::optional<VersionResource> one = bytes ? parseVersionBlock(*bytes) : std::nullopt;
        if (!one) continue;
        if (!resource) {
            resource = std::move(one);
        } else {
            resource->tables.insert(resource->tables.end(), one->tables.begin(), one->tables.end());
        }
    }
    if (file.failed() || file.pastTheLimit()) return refuse("");
    if (!resource) {
        return refuse(languages.empty() ? "has no version resource: it is not an installer that makensis built with "
                                          "VIProductVersion"
                                        : "has a version resource that cannot be read");
    }
    return resource;
}

}  // namespace instconf
