#include "instconf/config/config_element.h"

#include "instconf/config/config_document.h"
#include "instconf/config/pugi_text.h"

namespace instconf {

WideString ConfigElement::name() const { return nameFromPugi(pugi::xml_node(node_).name()); }

WideString ConfigElement::attribute(const WideString& name) const {
    for (const pugi::xml_attribute attribute : pugi::xml_node(node_).attributes()) {
        if (nameEquals(attribute.name(), name)) return valueFromPugi(attribute.value());
    }
    return {};
}

long long ConfigElement::offset() const { return static_cast<long long>(pugi::xml_node(node_).offset_debug()); }

int ConfigElement::childCount() const {
    return static_cast<int>(children_.size());
}

const ConfigElement* ConfigElement::child(int i) const {
    // childCount() fills the list as a side effect, so this test has to come before the indexing
    // below.
    if (i < 0 || i >= childCount()) return nullptr;
    return document_->view(children_[static_cast<std::size_t>(i)]);
}

int ConfigElement::attributeCount() const {
    return static_cast<int>(attributes_.size());
}

WideString ConfigElement::attributeName(int i) const {
    if (i < 0 || i >= attributeCount()) return {};
    return nameFromPugi(pugi::xml_attribute(attributes_[static_cast<std::size_t>(i)]).name());
}

WideString ConfigElement::attributeValue(int i) const {
    if (i < 0 || i >= attributeCount()) return {};
    return valueFromPugi(pugi::xml_attribute(attributes_[static_cast<std::size_t>(i)]).value());
}

}  // namespace instconf
