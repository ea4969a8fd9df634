#pragma once

#include <vector>

#include "instconf/support/wide_string.h"

namespace pugi {
struct xml_attribute_struct;
struct xml_node_struct;
}  // namespace pugi

namespace instconf {

class ConfigDocument;

// The view of one node of a parsed ConfigDocument, made when it is first asked for and
// alive as long as the document; it never changes, so threads may share it. Its children
// and attributes are in document order; an index out of range yields none.
class ConfigElement {
public:
    // The node's name, or "" for a node without one (text).
    WideString name() const;
    // The value of the first attribute called name, or "" when there is none.
    WideString attribute(const WideString& name) const;

    int childCount() const;
    // The i-th child, or null when i is negative or not below childCount().
    const ConfigElement* child(int i) const;

    int attributeCount() const;
    // Name or value of the i-th attribute, or "" when i is out of range.
    WideString attributeName(int i) const;
    WideString attributeValue(int i) const;

    // Where the element's name starts in the parsed text, in its units (see textBefore), or
    // -1 when pugixml cannot tell.
    long long offset() const;

    // The node it shows, for the walks of the lookups.
    pugi::xml_node_struct* node() const { return node_; }

private:
    friend class ConfigDocument;

    const ConfigDocument* document_ = nullptr;
    pugi::xml_node_struct* node_ = nullptr;
    std::vector<pugi::xml_node_struct*> children_;
    std::vector<pugi::xml_attribute_struct*> attributes_;
};

}  // namespace instconf
