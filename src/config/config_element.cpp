/*
 * Wraps the stored pugixml pointers in a short-lived handle for each call and converts the text
 * afresh, so every returned string is the caller's own.
 */
#include "config/config_element.h"

#include "config/pugi_text.h"

namespace instconf {

WideString ConfigElement::name() const { return fromPugi(pugi::xml_node(node_).name()); }

WideString ConfigElement::attribute(const WideString& name) const {
    return fromPugi(pugi::xml_node(node_).attribute(toPugi(name).c_str()).value());
}

// The result points into the document's element array and dies with it.
const ConfigElement* ConfigElement::child(int i) const {
    return i >= 0 && i < childCount_ ? &children_[i] : nullptr;
}

WideString ConfigElement::attributeName(int i) const {
    if (i < 0 || i >= attributeCount_) return {};
    return fromPugi(pugi::xml_attribute(attributes_[i]).name());
}

WideString ConfigElement::attributeValue(int i) const {
    if (i < 0 || i >= attributeCount_) return {};
    return fromPugi(pugi::xml_attribute(attributes_[i]).value());
}

}  // namespace instconf
