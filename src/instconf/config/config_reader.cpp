#include "instconf/config/config_reader.h"

#include "instconf/config/config_document.h"
#include "instconf/config/document_file.h"
#include "instconf/config/pugi_text.h"
#include "instconf/support/characters.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// The value of the last attribute called name, or null: an item keeps the later of two.
const pugi::char_t* lastAttribute(const pugi::xml_node node, std::u16string_view name) {
    const pugi::char_t* value = nullptr;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        if (nameEquals(attribute.name(), name)) value = attribute.value();
    }
    return value;
}

ConfigItem itemOf(const pugi::xml_node node) {
    ConfigItem item;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        item[nameFromPugi(attribute.name())] = valueFromPugi(attribute.value());
    }
    return item;
}

// The first child of component whose "name" is settingName. The items are compared where
// they are, so that a component of many items costs no more than one pass over them.
pugi::xml_node itemNamed(const ConfigElement* component, std::u16string_view settingName) {
    if (component == nullptr) return {};
    for (const pugi::xml_node child : pugi::xml_node(component->node()).children()) {
        const pugi::char_t* name = lastAttribute(child, u"name");
        if (name != nullptr && valueEquals(name, settingName)) return child;
    }
    return {};
}

// The line and column just after text, counted from 1 in characters.
void positionAfter(std::u16string_view text, LoadReport& report) {
    report.line = 1;
    report.column = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool crBeforeLf = unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (unit == u'\n' || (unit == u'\r' && !crBeforeLf)) {
            ++report.line;
            report.column = 1;
        } else if (!crBeforeLf && !(isLowSurrogate(unit) && i > 0 && isHighSurrogate(text[i - 1]))) {
            ++report.column;
        }
    }
}

}  // namespace

ConfigReader::ConfigReader() = default;

ConfigReader::~ConfigReader() = default;

void ConfigReader::onLoaded(bool) {}

bool ConfigReader::load(const std::string& path) { return load(decodeText(path)); }

bool ConfigReader::load(const WideString& path) {
    report_ = LoadReport{};
    DocumentBytes bytes;
    if (!readDocument(path, bytes, report_.reason)) {
        report_.outcome = LoadReport::Outcome::unreadable;
        return false;
    }
    if (bytes.empty()) {
        report_.outcome = LoadReport::Outcome::empty;
        return false;
    }

    auto document = std::make_unique<ConfigDocument>();
    const bool parsed = document->parse(std::move(bytes));
    report_.encoding = document->encoding();
    if (!parsed) {
        report_.outcome = LoadReport::Outcome::malformed;
        report_.reason = document->errorDescription();
        const std::size_t offset = document->errorOffset();
        document.reset();
        locateFault(path, offset);
        onLoaded(false);
        return false;
    }
    if (document->elementByPath(u"installer") == nullptr) {
        report_.outcome = LoadReport::Outcome::noInstaller;
        report_.reason = encodeText(document->topElementName());
        onLoaded(false);
        return false;
    }
    document_ = std::move(document);
    path_ = path;
    report_.outcome = LoadReport::Outcome::loaded;
    onLoaded(true);
    return true;
}

// The parse changed the bytes in place, so the fault is found in the file read again.
void ConfigReader::locateFault(const WideString& path, std::size_t offset) {
    DocumentBytes bytes;
    std::string reason;
    if (readDocument(path, bytes, reason)) positionAfter(textBefore(bytes, offset), report_);
}

std::size_t ConfigReader::lineOf(const ConfigElement& element) const {
    const long long offset = element.offset();
    DocumentBytes bytes;
    std::string reason;
    if (offset < 0 || !readDocument(path_, bytes, reason)) return 0;
    LoadReport position;
    positionAfter(textBefore(bytes, static_cast<std::size_t>(offset)), position);
    return position.line;
}

bool ConfigReader::isLoaded() const { return rootElement() != nullptr; }

const ConfigElement* ConfigReader::rootElement() const {
    return document_ ? document_->elementByPath(u"installer") : nullptr;
}

const ConfigElement* ConfigReader::findComponent(const WideString& componentId) const {
    const ConfigElement* root = rootElement();
    if (root == nullptr) return nullptr;
    for (const pugi::xml_node child : pugi::xml_node(root->node()).children()) {
        if (nameEquals(child.name(), u"component") &&
            valueEquals(child.attribute(PUGIXML_TEXT("cid")).value(), componentId)) {
            return document_->view(child.internal_object());
        }
    }
    return nullptr;
}

ConfigItemList ConfigReader::componentItems(const WideString& componentId) const {
    ConfigItemList items;
    const ConfigElement* component = findComponent(componentId);
    if (component == nullptr) return items;
    for (const pugi::xml_node child : pugi::xml_node(component->node()).children()) items.push_back(itemOf(child));
    return items;
}

ConfigItem ConfigReader::findItem(const WideString& componentId, const WideString& settingName) const {
    return itemOf(itemNamed(findComponent(componentId), settingName));
}

WideString ConfigReader::getConfigure(const WideString& componentId, const WideString& settingName) const {
    const pugi::char_t* value = lastAttribute(itemNamed(findComponent(componentId), settingName), u"value");
    return value != nullptr ? valueFromPugi(value) : WideString();
}

}  // namespace instconf
