#include "instconf/config/config_reader.h"

#include <utility>

#include "instconf/config/config_document.h"
#include "instconf/config/config_views.h"
#include "instconf/config/document_file.h"
#include "instconf/config/pugi_text.h"
#include "instconf/support/characters.h"
#include "instconf/support/input_file.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// The value of the last attribute called name, or null: an item keeps the later of two.
const pugi::char_t* lastAttribute(const pugi::xml_node node, std::u16string_view name) {
    const pugi::char_t* value = nullptr;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        // There is no early exit, so a later duplicate wins, which matches the map that itemOf
        // builds.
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

// The lookups walk the tree as it is, without views, which they would have to make, and
// need memory only for what they return: the "installer" element of document, or a null
// node.
pugi::xml_node installerOf(const ConfigDocument* document) {
    return document != nullptr ? document->topElement(u"installer") : pugi::xml_node();
}

// The first child "component" of root whose first "cid" is componentId ("" when absent).
pugi::xml_node componentOf(const pugi::xml_node root, std::u16string_view componentId) {
    for (const pugi::xml_node child : root.children()) {
        if (nameEquals(child.name(), u"component") &&
            valueEquals(child.attribute(PUGIXML_TEXT("cid")).value(), componentId)) {
            return child;
        }
    }
    return {};
}

// The first child of component whose "name" is settingName. The items are compared where
// they are, so that a component of many items costs no more than one pass over them.
pugi::xml_node itemNamed(const pugi::xml_node component, std::u16string_view settingName) {
    for (const pugi::xml_node child : component.children()) {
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
            // A surrogate pair advances the column once, at its high half; a low surrogate without
            // a high one before it counts by itself.
            report.column = 1;
        } else if (!crBeforeLf && !(isLowSurrogate(unit) && i > 0 && isHighSurrogate(text[i - 1]))) {
            ++report.column;
        }
    }
}

}  // namespace

ConfigReader::ConfigReader() = default;

// Defined here because destroying document_ needs the complete ConfigDocument, which the header
// only declares.
ConfigReader::~ConfigReader() = default;

void ConfigReader::onLoaded(bool) {}

// Nothing that a load calls throws but for memory that runs out; the document held before
// stays, as on any other failure.
bool ConfigReader::load(const std::string& path) {
    WideString text;
    try {
        if (!isSystemPath(path)) return refuse("the path is not valid UTF-8");
        text = decodeText(path);
    } catch (...) {
        return refuse(LoadReport::noMemory);
    }
    return load(text);
}

bool ConfigReader::load(const WideString& path) {
    try {
        // Such a path would reach the system as another name, and another file.
        if (const char* why = whyNotASystemPath(path)) return refuse(std::string("the path ") + why);
        read(path);
    } catch (...) {
        return refuse(LoadReport::noMemory);
    }
    // The notification is the host's own code, whose exceptions are its own: it comes once
    // the load is done.
    const LoadReport::Outcome outcome = report_.outcome;
    const bool loaded = outcome == LoadReport::Outcome::loaded;
    if (loaded || outcome == LoadReport::Outcome::malformed || outcome == LoadReport::Outcome::noInstaller) {
        onLoaded(loaded);
    }
    return loaded;
}

bool ConfigReader::refuse(std::string reason) {
    report_ = LoadReport{};
    report_.outcome = LoadReport::Outcome::unreadable;
    report_.reason = std::move(reason);
    return false;
}

void ConfigReader::read(const WideString& path) {
    report_ = LoadReport{};
    DocumentBytes bytes;
    if (!readDocument(path, bytes, report_.reason)) {
        report_.outcome = LoadReport::Outcome::unreadable;
        return;
    }
    if (bytes.empty()) {
        report_.outcome = LoadReport::Outcome::empty;
        return;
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
        return;
    }
    if (!installerOf(document.get())) {
        report_.outcome = LoadReport::Outcome::noInstaller;
        report_.reason = encodeText(document->topElementName());
        return;
    }
    document_ = std::move(document);
    path_ = path;
    report_.outcome = LoadReport::Outcome::loaded;
}

// The parse changed the bytes in place, so the fault is found in the file read again.
void ConfigReader::locateFault(const WideString& path, std::size_t offset) {
    DocumentBytes bytes;
    std::string reason;
    // If this read fails, line and column keep the 0 that load gave them, and the local reason
    // leaves the parser's description in the report untouched.
    if (readDocument(path, bytes, reason)) positionAfter(textBefore(bytes, offset), report_);
}

bool ConfigReader::isLoaded() const { return static_cast<bool>(installerOf(document_.get())); }

ConfigItemList ConfigReader::componentItems(const WideString& componentId) const {
    ConfigItemList items;
    for (const pugi::xml_node child : componentOf(installerOf(document_.get()), componentId).children()) items.push_back(itemOf(child));
    return items;
}

ConfigItem ConfigReader::findItem(const WideString& componentId, const WideString& settingName) const {
    return itemOf(itemNamed(componentOf(installerOf(document_.get()), componentId), settingName));
}

WideString ConfigReader::getConfigure(std::u16string_view componentId, std::u16string_view settingName) const {
    const pugi::char_t* value = lastAttribute(itemNamed(componentOf(installerOf(document_.get()), componentId), settingName), u"value");
    return value != nullptr ? valueFromPugi(value) : WideString();
}

const ConfigElement* ConfigViews::root(const ConfigReader& reader) {
    return reader.document_ ? reader.document_->elementByPath(u"installer") : nullptr;
}

const ConfigElement* ConfigViews::component(const ConfigReader& reader, const WideString& componentId) {
    const pugi::xml_node component = componentOf(installerOf(reader.document_.get()), componentId);
    return component ? reader.document_->view(component.internal_object()) : nullptr;
}

std::size_t ConfigViews::line(const ConfigReader& reader, const ConfigElement& element) {
    const long long offset = element.offset();
    DocumentBytes bytes;
    std::string reason;
    if (offset < 0 || !readDocument(reader.path_, bytes, reason)) return 0;
    LoadReport position;
    positionAfter(textBefore(bytes, static_cast<std::size_t>(offset)), position);
    return position.line;
}

}  // namespace instconf
