// Elsewhere than on Windows: the version resource found in the program's resource section
// by the file's own tables, as the loader finds it.
#include "instconf/check/version_resource.h"

#include <algorithm>

#include "instconf/check/expected_content.h"

namespace instconf {
namespace {

class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
    bool has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    std::uint32_t u16(std::size_t at) const {
        return has(at, 2) ? static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8 : 0;
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::string_view view(std::size_t at, std::size_t count) const { return has(at, count) ? bytes_.substr(at, count) : ""; }

private:
    std::string_view bytes_;
};

constexpr std::uint32_t versionType = 16;  // RT_VERSION
constexpr std::uint32_t subdirectory = 0x80000000;

struct Sections {
    const Bytes& file;
    std::size_t table = 0;  // the section table's offset
    std::size_t count = 0;

    // The file offset of a relative virtual address; none outside every section.
    std::optional<std::size_t> offsetOf(std::uint32_t rva) const {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t section = table + 40 * i;
            const std::uint32_t start = file.u32(section + 12);
            const std::uint32_t size = std::max(file.u32(section + 8), file.u32(section + 16));
            if (rva >= start && rva - start < size) return file.u32(section + 20) + (rva - start);
        }
        return std::nullopt;
    }
};

// The entries of the resource directory at offset (relative to the resources' start), or
// only the one for id: each the offset of its data, with the subdirectory bit.
std::vector<std::uint32_t> entriesOf(const Bytes& file, std::size_t resources, std::uint32_t offset,
                                     std::optional<std::uint32_t> id = std::nullopt) {
    std::vector<std::uint32_t> found;
    const std::size_t directory = resources + (offset & ~subdirectory);
    const std::size_t entries = file.u16(directory + 12) + file.u16(directory + 14);
    for (std::size_t i = 0; i < entries && file.has(directory + 16 + 8 * i, 8); ++i) {
        const std::size_t entry = directory + 16 + 8 * i;
        if (!id || file.u32(entry) == *id) found.push_back(file.u32(entry + 4));
    }
    return found;
}

}  // namespace

std::optional<VersionResource> readVersionResource(const WideString& path, std::string& failure) {
    const std::optional<std::string> content = readWholeFile(path);
    if (!content) {
        failure = "cannot be read";
        return std::nullopt;
    }
    const Bytes file(*content);
    const std::size_t header = file.u32(0x3C);
    if (file.view(0, 2) != "MZ" || file.view(header, 4) != std::string_view("PE\0\0", 4)) {
        failure = "not a Windows program";
        return std::nullopt;
    }
    const std::size_t optional = header + 24;
    const std::uint32_t magic = file.u16(optional);
    const std::size_t directories = optional + (magic == 0x20B ? 112 : 96);
    const std::size_t directoryCount = file.u32(optional + (magic == 0x20B ? 108 : 92));
    const Sections sections{file, optional + file.u16(header + 20), file.u16(header + 6)};
    const std::optional<std::size_t> resources =
        directoryCount > 2 ? sections.offsetOf(file.u32(directories + 16)) : std::nullopt;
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
        const std::size_t data = *resources + (language & ~subdirectory);
        const std::optional<std::size_t> block = sections.offsetOf(file.u32(data));
        std::optional<VersionResource> one;
        if ((language & subdirectory) == 0 && block) one = parseVersionBlock(file.view(*block, file.u32(data + 4)));
        if (!one) continue;
        if (!resource) {
            resource = std::move(one);
        } else {
            resource->tables.insert(resource->tables.end(), one->tables.begin(), one->tables.end());
        }
    }
    if (!resource) {
        failure = languages.empty()
                      ? "has no version resource: it is not an installer that makensis built with VIProductVersion"
                      : "has a version resource that cannot be read";
    }
    return resource;
}

}  // namespace instconf
