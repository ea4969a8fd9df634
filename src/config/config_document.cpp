#include "config/config_document.h"

#include <algorithm>
#include <cstddef>

namespace instconf {
namespace {

class NodeReporter : public pugi::xml_tree_walker {
public:
    explicit NodeReporter(const ConfigDocument::VisitCallback& report) : report_(report) {}

    bool for_each(pugi::xml_node& node) override {
        report_(ConfigDocument::VisitKind::node, fromPugi(node.name()), fromPugi(node.value()));
        for (pugi::xml_attribute attribute : node.attributes()) {
            report_(ConfigDocument::VisitKind::attribute, fromPugi(attribute.name()),
                    fromPugi(attribute.value()));
        }
        return true;
    }

private:
    const ConfigDocument::VisitCallback& report_;
};

}  // namespace

ConfigDocument::ConfigDocument() : document_(std::make_unique<pugi::xml_document>()) {}

ConfigDocument::~ConfigDocument() = default;

bool ConfigDocument::parse(WideString text) {
    buffer_ = toPugi(text);
    WideString().swap(text);  // a large document is held once, not twice
    const pugi::xml_parse_result result = document_->load_buffer_inplace(
        buffer_.data(), buffer_.size() * sizeof(pugi::char_t), pugi::parse_default, pugiTextEncoding);
    if (!result || !document_->first_child()) return false;
    buildElements();
    if (visitCallback) reportNodes();
    return true;
}

// Breadth first, so that the children of every node are neighbours in elements_ and the
// views need no lists of their own; and without recursion, whatever the depth. Counted
// first, so that the vectors never move and views can point into them as they are made.
void ConfigDocument::buildElements() {
    std::size_t nodeCount = 0, attributeCount = 0;
    const pugi::xml_node root = *document_;
    for (pugi::xml_node node = root; node;) {
        ++nodeCount;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            ++attributeCount;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }

    elements_.clear();
    elements_.reserve(nodeCount);
    attributes_.clear();
    attributes_.reserve(attributeCount);
    elements_.emplace_back().node_ = root.internal_object();
    for (std::size_t next = 0; next < elements_.size(); ++next) {
        ConfigElement& element = elements_[next];
        const pugi::xml_node node(element.node_);
        element.children_ = elements_.data() + elements_.size();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            elements_.emplace_back().node_ = child.internal_object();
            ++element.childCount_;
        }
        element.attributes_ = attributes_.data() + attributes_.size();
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            attributes_.push_back(attribute.internal_object());
            ++element.attributeCount_;
        }
    }
}

void ConfigDocument::reportNodes() const {
    NodeReporter reporter(visitCallback);
    document_->first_child().traverse(reporter);
}

const ConfigElement* ConfigDocument::elementByPath(const WideString& path) const {
    if (elements_.empty()) return nullptr;
    // All matches of the segments so far, in document order; the first one at the end is
    // the first element along the path.
    std::vector<const ConfigElement*> matches{&elements_.front()};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(u'/', start), path.size());
        const WideString segment = path.substr(start, end - start);
        std::vector<const ConfigElement*> deeper;
        for (const ConfigElement* element : matches) {
            for (int i = 0; i < element->childCount(); ++i) {
                const ConfigElement* child = element->child(i);
                if (pugi::xml_node(child->node_).type() == pugi::node_element && child->name() == segment) {
                    deeper.push_back(child);
                }
            }
        }
        matches.swap(deeper);
        if (matches.empty()) return nullptr;
        if (end == path.size()) return matches.front();
        start = end + 1;
    }
}

}  // namespace instconf
