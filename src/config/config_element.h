#pragma once

#include "support/wide_string.h"

namespace pugi {
struct xml_attribute_struct;
struct xml_node_struct;
}  // namespace pugi

namespace instconf {

// The view of one node of a parsed ConfigDocument, alive as long as the document. Its
// children and attributes are in document order; an index out of range yields none.
class ConfigElement {
public:
    // The node's name, or "" for a node without one (text, comment).
    WideString name() const;
    // The value of the first attribute called name, or "" when there is none.
    WideString attribute(const WideString& name) const;

    int childCount() const { return childCount_; }
    // The i-th child, or null when i is negative or not below childCount().
    const ConfigElement* child(int i) const;

    int attributeCount() const { return attributeCount_; }
    // Name or value of the i-th attribute, or "" when i is out of range.
    WideString attributeName(int i) const;
    WideString attributeValue(int i) const;

private:
    friend class ConfigDocument;

    pugi::xml_node_struct* node_ = nullptr;
    const ConfigElement* children_ = nullptr;
    int childCount_ = 0;
    pugi::xml_attribute_struct* const* attributes_ = nullptr;
    int attributeCount_ = 0;
};

}  // namespace instconf
