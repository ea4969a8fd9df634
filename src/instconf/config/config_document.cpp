#include "instconf/config/config_document.h"

#include <algorithm>
#include <vector>

namespace instconf {
namespace {

// A reference that stands for a surrogate or for no character comes out of pugixml
// differently in its two builds; resolved by the tool, it gives the same text in both.
constexpr unsigned int parseOptions = pugi::parse_default & ~pugi::parse_escapes;

// Text in character data stays as written; elsewhere references are resolved.
WideString valueOf(const pugi::xml_node node) {
    return node.type() == pugi::node_cdata ? nameFromPugi(node.value()) : valueFromPugi(node.value());
}

class NodeReporter : public pugi::xml_tree_walker {
public:
    explicit NodeReporter(const ConfigDocument::VisitCallback& report) : report_(report) {}

    bool for_each(pugi::xml_node& node) override {
        report_(ConfigDocument::VisitKind::node, nameFromPugi(node.name()), valueOf(node));
        for (const pugi::xml_attribute attribute : node.attributes()) {
            report_(ConfigDocument::VisitKind::attribute, nameFromPugi(attribute.name()),
                    valueFromPugi(attribute.value()));
        }
        return true;
    }

private:
    const ConfigDocument::VisitCallback& report_;
};

}  // namespace

ConfigDocument::ConfigDocument() = default;

ConfigDocument::~ConfigDocument() = default;

bool ConfigDocument::parse(DocumentBytes bytes) {
    views_.clear();
    document_.reset();
    encoding_ = documentEncoding(bytes);
    buffer_ = toPugiBuffer(std::move(bytes), encoding_);
    const std::size_t size = buffer_.size() * sizeof(PugiUnit);
    // Room for the tree of a document of ordinary shape; one of many small nodes goes on
    // in the heap.
    memory_ = std::make_unique<PugiMemory>(2 * size + 65536);
    const PugiMemory::Scope scope(*memory_);
    error_ = document_.load_buffer_inplace(buffer_.data(), size, parseOptions, pugiBufferEncoding());
    if (!error_ || !document_.first_child()) {
        document_.reset();
        memory_.reset();
        buffer_ = PugiBuffer();
        return false;
    }
    if (visitCallback) reportNodes();
    return true;
}

void ConfigDocument::reportNodes() const {
    NodeReporter reporter(visitCallback);
    document_.first_child().traverse(reporter);
}

const ConfigElement* ConfigDocument::elementByPath(const WideString& path) const {
    // All matches of the segments so far, in document order; the first one at the end is
    // the first element along the path.
    std::vector<pugi::xml_node> matches{document_};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(u'/', start), path.size());
        const std::u16string_view segment = std::u16string_view(path).substr(start, end - start);
        std::vector<pugi::xml_node> deeper;
        for (const pugi::xml_node node : matches) {
            for (const pugi::xml_node child : node.children()) {
                if (child.type() == pugi::node_element && nameEquals(child.name(), segment)) deeper.push_back(child);
            }
        }
        matches.swap(deeper);
        if (matches.empty()) return nullptr;
        if (end == path.size()) return view(matches.front().internal_object());
        start = end + 1;
    }
}

pugi::xml_node ConfigDocument::topElement(std::u16string_view name) const {
    for (const pugi::xml_node child : document_.children()) {
        if (child.type() == pugi::node_element && nameEquals(child.name(), name)) return child;
    }
    return {};
}

WideString ConfigDocument::topElementName() const {
    for (const pugi::xml_node child : document_.children()) {
        if (child.type() == pugi::node_element) return nameFromPugi(child.name());
    }
    return {};
}

const ConfigElement* ConfigDocument::view(pugi::xml_node_struct* node) const {
    const std::lock_guard<std::mutex> lock(viewsLock_);
    // A map's elements stay where they are as it grows.
    const auto [found, made] = views_.try_emplace(node);
    ConfigElement& element = found->second;
    if (made) {
        element.document_ = this;
        element.node_ = node;
        for (const pugi::xml_node child : pugi::xml_node(node).children()) {
            element.children_.push_back(child.internal_object());
        }
        for (const pugi::xml_attribute attribute : pugi::xml_node(node).attributes()) {
            element.attributes_.push_back(attribute.internal_object());
        }
    }
    return &element;
}

}  // namespace instconf
