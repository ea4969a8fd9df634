#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "config/config_element.h"
#include "config/pugi_text.h"
#include "support/wide_string.h"

namespace instconf {

// One parsed XML document and the element views of all its nodes.
class ConfigDocument {
public:
    enum class VisitKind { node = 0, attribute = 1 };
    // Receives the walk after a successful parse: every node below the document's first
    // child in document order (its name and value), each followed by its attributes.
    using VisitCallback = std::function<void(VisitKind kind, const WideString& name, const WideString& value)>;

    ConfigDocument();
    ~ConfigDocument();
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    // Parses the whole text with pugixml's default options; true when it is well-formed
    // and has at least one node.
    bool parse(WideString text);

    // The first element, in document order, reached from the document node along path,
    // whose "/"-separated segments each match an element name exactly; null for none.
    const ConfigElement* elementByPath(const WideString& path) const;

    VisitCallback visitCallback;

private:
    void buildElements();
    void reportNodes() const;

    std::unique_ptr<pugi::xml_document> document_;
    PugiText buffer_;  // parsed in place: names and values point into it
    std::vector<ConfigElement> elements_;  // [0] is the document node
    std::vector<pugi::xml_attribute_struct*> attributes_;
};

}  // namespace instconf
