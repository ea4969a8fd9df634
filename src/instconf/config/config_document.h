#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "instconf/config/config_element.h"
#include "instconf/config/page_memory.h"
#include "instconf/config/pugi_text.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// One parsed XML document, with the views of the nodes that have been asked for. Its const
// functions may be called from any number of threads at once; parse() from one alone.
class ConfigDocument {
public:
    enum class VisitKind { node = 0, attribute = 1 };
    // Receives the walk after a successful parse: every node below the document's first
    // child in document order (its name and value), each followed by its attributes.
    using VisitCallback = std::function<void(VisitKind kind, const WideString& name, const WideString& value)>;

    ConfigDocument();
    ~ConfigDocument();
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    // Parses the document's bytes, in the encoding they are found to be in (see
    // documentEncoding), in place, with pugixml's default options but for references, which
    // values resolve as they are taken out; true when they are well-formed and hold at
    // least one node. Otherwise the document holds no node.
    bool parse(DocumentBytes bytes);
    // The encoding the latest parse read the bytes in.
    TextEncoding encoding() const { return encoding_; }
    // After a failed parse: pugixml's description of the fault, and its position in the
    // parsed text (see textBefore).
    std::string errorDescription() const { return error_.description(); }
    std::size_t errorOffset() const { return static_cast<std::size_t>(error_.offset); }

    // The first element, in document order, reached from the document node along path,
    // whose "/"-separated segments each match an element name exactly; null for none.
    const ConfigElement* elementByPath(const WideString& path) const;
    // The first top-level element named name, or a null node; it asks for no memory.
    pugi::xml_node topElement(std::u16string_view name) const;
    // The name of the document's first top-level element, or "" when it has none.
    WideString topElementName() const;
    // The view of a node of this document, made whole the first time it is asked for and
    // never changed afterwards.
    const ConfigElement* view(pugi::xml_node_struct* node) const;

    VisitCallback visitCallback;

private:
    void reportNodes() const;

    std::unique_ptr<PugiMemory> memory_;  // the tree's; it outlives the tree
    pugi::xml_document document_;
    PugiBuffer buffer_;  // parsed in place: names and values point into it
    TextEncoding encoding_ = TextEncoding::utf8;
    pugi::xml_parse_result error_;
    mutable std::mutex viewsLock_;  // the views are made by const calls, on any thread
    mutable std::unordered_map<pugi::xml_node_struct*, ConfigElement> views_;
};

}  // namespace instconf
