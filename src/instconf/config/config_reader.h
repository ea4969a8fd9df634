#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instconf/config/document_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class ConfigDocument;
class ConfigElement;

// The attributes of one item element, by name; a name given twice keeps its later value.
using ConfigItem = std::map<WideString, WideString>;

// The items of one component, in document order.
using ConfigItemList = std::vector<ConfigItem>;

// What one ConfigReader::load found, for a program that explains why a document was not
// used. Nothing in instconf itself reads it.
struct LoadReport {
    enum class Outcome {
        notTried,     // no load yet
        loaded,       // the document is held
        unreadable,   // it cannot be opened or read, or is larger than 1 GiB
        empty,        // the file is empty
        malformed,    // it is not a well-formed XML document
        noInstaller,  // its top-level element is not "installer"
    };

    Outcome outcome = Outcome::notTried;
    // unreadable: the system's error text; malformed: the XML parser's description;
    // noInstaller: the name of the top-level element found, "" for none (all UTF-8).
    std::string reason;
    // malformed: where the parser found the fault, from 1, a character at a time (a line
    // ends at LF, CR LF or CR); 0 when the file could not be read again to count.
    std::size_t line = 0;
    std::size_t column = 0;
    // malformed, noInstaller and loaded: the encoding the document was read in.
    DocumentEncoding encoding = DocumentEncoding::utf8;
};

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
    // The same with the path in UTF-8, as the system names the file on Linux (any bytes
    // reach it unchanged, see decodeText).
    bool load(const std::string& path);
    // True when a document is held and it has its "installer" element.
    bool isLoaded() const;
    // What the latest load found, also when it failed and an earlier document stays held.
    const LoadReport& loadReport() const { return report_; }

    // The views of the held document's elements, for instconf-check (ConfigElement is not
    // part of the installed library). The top-level element "installer", or null when no
    // document is held.
    const ConfigElement* rootElement() const;
    // The line, from 1, where an element of the held document starts in its file (read
    // again, so that the checker's findings point at the item meant); 0 when it cannot be told.
    std::size_t lineOf(const ConfigElement& element) const;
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
    WideString path_;  // of the held document
    LoadReport report_;
};

}  // namespace instconf
