#pragma once

#include <memory>

#include "config/config_item.h"
#include "support/wide_string.h"

namespace instconf {

class ConfigDocument;
class ConfigElement;

// Loads an installer configuration document (top-level element "installer", settings in
// the items of its "component" elements) and looks settings up in it. Lookups never fail:
// whatever is missing yields the empty text, the empty item or none.
class ConfigReader {
public:
    ConfigReader();
    virtual ~ConfigReader();
    ConfigReader(const ConfigReader&) = delete;
    ConfigReader& operator=(const ConfigReader&) = delete;

    // Reads and parses the file at path; true when it now holds that document. On false the
    // document held before stays. onLoaded reports every attempt that got as far as parsing.
    bool load(const WideString& path);
    // True when a document is held and it has its "installer" element.
    bool isLoaded() const;

    const ConfigElement* rootElement() const;
    // The first child "component" of "installer" whose "cid" is componentId ("" when absent).
    const ConfigElement* findComponent(const WideString& componentId) const;
    ConfigItemList componentItems(const WideString& componentId) const;
    // The first item whose "name" is settingName, or an empty item.
    ConfigItem findItem(const WideString& componentId, const WideString& settingName) const;
    // That item's "value", or "".
    WideString getConfigure(const WideString& componentId, const WideString& settingName) const;

protected:
    virtual void onLoaded(bool success);

private:
    std::unique_ptr<ConfigDocument> document_;
};

}  // namespace instconf
