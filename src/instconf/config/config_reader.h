#pragma once

#include <memory>

#include "instconf/config/config_item.h"
#include "instconf/config/load_report.h"
#include "instconf/support/wide_string.h"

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

    // Reads and parses the file at path (at most 1 GiB); true when it now
    // holds that document. On false the document held before stays. onLoaded reports
    // every attempt that got as far as parsing.
    bool load(const WideString& path);
    // True when a document is held and it has its "installer" element.
    bool isLoaded() const;
    // What the latest load found, also when it failed and an earlier document stays held.
    const LoadReport& loadReport() const { return report_; }

    // The views of the held document's elements, for instconf-check (ConfigElement is not
    // part of the installed library). The top-level element "installer", or null when no
    // document is held.
    const ConfigElement* rootElement() const;
    // The first child "component" of "installer" whose first "cid" is componentId ("" when
    // absent); null when there is none.
    const ConfigElement* findComponent(const WideString& componentId) const;
    // One item per child node of that component, in document order (an empty item for a
    // node without attributes); empty when there is no such component.
    ConfigItemList componentItems(const WideString& componentId) const;
    // The first item whose "name" is settingName, or an empty item.
    ConfigItem findItem(const WideString& componentId, const WideString& settingName) const;
    // That item's "value", or "".
    WideString getConfigure(const WideString& componentId, const WideString& settingName) const;

protected:
    virtual void onLoaded(bool success);

private:
    void locateFault(const WideString& path, std::size_t offset);

    std::unique_ptr<ConfigDocument> document_;
    LoadReport report_;
};

}  // namespace instconf
