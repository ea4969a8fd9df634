#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instconf/config/document_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class ConfigDocument;

// The attributes of one item element, by name; a name given twice keeps its later value.
using ConfigItem = std::map<WideString, WideString>;

// The items of one component, in document order.
using ConfigItemList = std::vector<ConfigItem>;

// What one ConfigReader::load found, for a program that explains why a document was not
// used: the two commands give it as the reason of their CommandResult (whyNotLoaded), and
// instconf-check reports it.
struct LoadReport {
    enum class Outcome {
        notTried,     // no load yet
        loaded,       // the document is held
        unreadable,   // it cannot be opened or read, or is larger than 1 GiB, or memory ran out
        empty,        // the file is empty
        malformed,    // it is not a well-formed XML document
        noInstaller,  // its top-level element is not "installer"
    };

    Outcome outcome = Outcome::notTried;
    // unreadable: the system's error text, or noMemory; malformed: the XML parser's
    // description; noInstaller: the name of the top-level element found, "" for none (all
    // UTF-8).
    std::string reason;
    // The reason of a load that memory ran out for.
    static constexpr const char* noMemory = "memory ran out";
    // malformed: where the parser found the fault, from 1, a character at a time (a line
    // ends at LF, CR LF or CR); 0 when the file could not be read again to count.
    std::size_t line = 0;
    std::size_t column = 0;
    // malformed, noInstaller and loaded: the encoding the document was read in.
    TextEncoding encoding = TextEncoding::utf8;
};

// Loads an installer configuration document (top-level element "installer", settings in
// the items of its "component" elements) and looks settings up in it. Lookups never fail:
// whatever is missing yields the empty text, the empty item or none; a lookup needs memory
// only for what it returns, and, as any function that returns a string, throws
// std::bad_alloc where there is none for it. A lookup changes nothing: any number of threads
// may call the const functions of one reader at once, as long as none calls load() (or
// destroys the reader) meanwhile.
class ConfigReader {
public:
    ConfigReader();
    virtual ~ConfigReader();
    ConfigReader(const ConfigReader&) = delete;
    ConfigReader& operator=(const ConfigReader&) = delete;

    // Reads and parses the file at path (at most 1 GiB); true when it now
    // holds that document. On false the document held before stays, and loadReport() says
    // why: a path that would name another file (a NUL, a lone surrogate) and memory that
    // runs out are unreadable too. Throws nothing of its own. onLoaded reports every
    // attempt that got as far as parsing, once the load is done; an exception that it
    // throws reaches the caller.
    bool load(const WideString& path);
    // The same with the path in UTF-8, as the system names the file on Linux (any bytes
    // reach it unchanged, see decodeText).
    bool load(const std::string& path);
    // True when a document is held and it has its "installer" element.
    bool isLoaded() const;
    // What the latest load found, also when it failed and an earlier document stays held.
    const LoadReport& loadReport() const { return report_; }

    // One item per child node of that component, in document order (an empty item for a
    // node without attributes); empty when there is no such component.
    ConfigItemList componentItems(const WideString& componentId) const;
    // The first item whose "name" is settingName, or an empty item.
    ConfigItem findItem(const WideString& componentId, const WideString& settingName) const;
    // That item's "value", or "".
    WideString getConfigure(std::u16string_view componentId, std::u16string_view settingName) const;

protected:
    virtual void onLoaded(bool success);

private:
    friend class ConfigViews;  // the element views of instconf-check, not part of the library

    void read(const WideString& path);  // the report of a load, and its document where it loaded
    bool refuse(std::string reason);  // an unreadable document, for reason
    void locateFault(const WideString& path, std::size_t offset);

    std::unique_ptr<ConfigDocument> document_;
    WideString path_;  // of the held document
    LoadReport report_;
};

}  // namespace instconf
