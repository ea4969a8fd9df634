/*
 * Loads a document into a fresh object and takes it over only once it has parsed and has its
 * "installer" element. Lookups walk down from that element: a component by its "cid", its children
 * as attribute maps, then the "value" of one map. No lookup result is kept, so each call searches
 * and converts again.
 */
#include "config/config_reader.h"

#include "config/config_document.h"
#include "support/text_file.h"

namespace instconf {

ConfigReader::ConfigReader() = default;

ConfigReader::~ConfigReader() = default;

void ConfigReader::onLoaded(bool) {}

bool ConfigReader::load(const WideString& path) {
    bool read = false;
    WideString text = readTextFile(path, read);
    if (!read || text.empty()) return false;

    auto document = std::make_unique<ConfigDocument>();
    if (!document->parse(std::move(text)) || document->elementByPath(u"installer") == nullptr) {
        onLoaded(false);
        return false;
    }
    // Stored before onLoaded runs, so that an override can already look settings up in the new
    // document.
    document_ = std::move(document);
    onLoaded(true);
    return true;
}

bool ConfigReader::isLoaded() const { return rootElement() != nullptr; }

const ConfigElement* ConfigReader::rootElement() const {
    return document_ ? document_->elementByPath(u"installer") : nullptr;
}

const ConfigElement* ConfigReader::findComponent(const WideString& componentId) const {
    const ConfigElement* root = rootElement();
    if (root == nullptr) return nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        const ConfigElement* child = root->child(i);
        if (child->name() == u"component" && child->attribute(u"cid") == componentId) return child;
    }
    return nullptr;
}

ConfigItemList ConfigReader::componentItems(const WideString& componentId) const {
    ConfigItemList items;
    const ConfigElement* component = findComponent(componentId);
    if (component == nullptr) return items;
    for (int i = 0; i < component->childCount(); ++i) {
        const ConfigElement* child = component->child(i);
        // Every child gets an item, so a comment or an element without attributes adds an empty
        // one.
        ConfigItem& item = items.emplace_back();
        for (int j = 0; j < child->attributeCount(); ++j) {
            WideString name = child->attributeName(j);
            // If an attribute name is repeated, the last value wins here, while
            // ConfigElement::attribute returns the first.
            if (!name.empty()) item[std::move(name)] = child->attributeValue(j);
        }
    }
    return items;
}

ConfigItem ConfigReader::findItem(const WideString& componentId, const WideString& settingName) const {
    for (ConfigItem& item : componentItems(componentId)) {
        // An item without a "name" is passed over, even when settingName is empty.
        const auto name = item.find(u"name");
        if (name != item.end() && name->second == settingName) return std::move(item);
    }
    return {};
}

WideString ConfigReader::getConfigure(const WideString& componentId, const WideString& settingName) const {
    const ConfigItem item = findItem(componentId, settingName);
    const auto value = item.find(u"value");
    return value != item.end() ? value->second : WideString();
}

}  // namespace instconf
