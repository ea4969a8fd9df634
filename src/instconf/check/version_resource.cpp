#include "instconf/check/version_resource.h"

#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

std::uint16_t word(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t doubleWord(std::string_view bytes, std::size_t at) {
    return word(bytes, at) | static_cast<std::uint32_t>(word(bytes, at + 2)) << 16;
}

constexpr std::size_t alignedTo4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// One node of the block: a header of three words, a key in UTF-16 ending with a zero unit,
// a value, and the children, each starting at a multiple of four bytes.
struct Node {
    WideString key;
    std::string_view value;     // from the value's start to the node's end, children included
    std::string_view children;  // the same, after a value of valueLength bytes
    bool text = false;          // wType 1: the value is text
};

std::optional<Node> nodeAt(std::string_view bytes, std::size_t& at) {
    if (at + 6 > bytes.size()) return std::nullopt;
    const std::size_t length = word(bytes, at);
    const std::size_t valueLength = word(bytes, at + 2);
    if (length < 6 || at + length > bytes.size()) return std::nullopt;
    const std::string_view node = bytes.substr(at, length);
    Node result;
    result.text = word(node, 4) == 1;
    std::size_t cursor = 6;
    for (; cursor + 1 < node.size() && word(node, cursor) != 0; cursor += 2) result.key += char16_t(word(node, cursor));
    cursor = alignedTo4(cursor + 2);
    result.value = cursor < node.size() ? node.substr(cursor) : std::string_view();
    const std::size_t valueBytes = result.text ? 2 * valueLength : valueLength;
    const std::size_t childrenAt = alignedTo4(cursor + valueBytes);
    result.children = childrenAt < node.size() ? node.substr(childrenAt) : std::string_view();
    at = alignedTo4(at + length);
    return result;
}

std::vector<Node> childrenOf(std::string_view bytes) {
    std::vector<Node> nodes;
    std::size_t at = 0;
    while (const std::optional<Node> node = nodeAt(bytes, at)) nodes.push_back(*node);
    return nodes;
}

// A string's value: its text up to the first zero unit. The value's length is counted in
// characters by some writers and in bytes by others, so the node's end bounds it instead.
WideString textOf(std::string_view value) {
    WideString text = decodeUtf16(value.substr(0, value.size() & ~std::size_t{1}), ByteOrder::littleEndian);
    return text.substr(0, text.find(u'\0'));
}

VersionResource::Version versionOf(std::uint32_t high, std::uint32_t low) {
    return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high), static_cast<std::uint16_t>(low >> 16),
            static_cast<std::uint16_t>(low)};
}

}  // namespace

std::optional<VersionResource> parseVersionBlock(std::string_view block) {
    std::size_t at = 0;
    const std::optional<Node> root = nodeAt(block, at);
    if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
    VersionResource resource;
    constexpr std::uint32_t fixedSignature = 0xFEEF04BD;
    if (word(block, 2) >= 52 && root->value.size() >= 52 && doubleWord(root->value, 0) == fixedSignature) {
        resource.fileVersion = versionOf(doubleWord(root->value, 8), doubleWord(root->value, 12));
        resource.productVersion = versionOf(doubleWord(root->value, 16), doubleWord(root->value, 20));
    }
    for (const Node& child : childrenOf(root->children)) {
        if (child.key != u"StringFileInfo") continue;
        // Its value is empty: the tables follow the key.
        for (const Node& table : childrenOf(child.value)) {
            VersionResource::StringTable strings{encodeText(table.key), {}};
            for (const Node& string : childrenOf(table.value)) {
                strings.strings.emplace_back(encodeText(string.key), textOf(string.value));
            }
            resource.tables.push_back(std::move(strings));
        }
    }
    return resource;
}

}  // namespace instconf
