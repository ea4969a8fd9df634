#pragma once

#include <cstddef>

#include "instconf/config/config_element.h"
#include "instconf/config/config_reader.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// The views of a loaded document's elements, for instconf-check, which walks the whole tree;
// not part of the installed library. Safe from any thread, as the reader's lookups are.
class ConfigViews {
public:
    // The top-level element "installer", or null when no document is held.
    static const ConfigElement* root(const ConfigReader& reader);
    // The first child "component" of "installer" whose first "cid" is componentId ("" when
    // absent); null when there is none.
    static const ConfigElement* component(const ConfigReader& reader, const WideString& componentId);
    // The line, from 1, where an element of the held document starts in its file (read
    // again, so that a finding points at the item meant); 0 when it cannot be told.
    static std::size_t line(const ConfigReader& reader, const ConfigElement& element);
};

}  // namespace instconf
