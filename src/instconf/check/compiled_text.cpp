/*
 * Turns the NSIS spelling of a value into plain text in two passes: one resolves the backslash
 * escapes, and the meant form then halves doubled dollars.
 */
#include "instconf/check/compiled_text.h"

namespace instconf {
namespace {

// What "$\" and the unit after it make, or 0 where they make no escape.
char16_t escaped(char16_t unit) {
    switch (unit) {
        case u'"':
        case u'\'':
        case u'`': return unit;
        case u't': return u'\t';
        case u'n': return u'\n';
        case u'r': return u'\r';
        default: return 0;
    }
}

}  // namespace

WideString compiledText(const WideString& value) {
    WideString text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i];
        // Both following units must exist, so a trailing "$\" is copied as it stands.
        if (unit == u'$' && i + 2 < value.size() && value[i + 1] == u'\\' && escaped(value[i + 2]) != 0) {
            text += escaped(value[i + 2]);
            i += 2;
        } else {
            text += unit;
        }
    }
    return text;
}

WideString meantText(const WideString& value) {
    const WideString compiled = compiledText(value);
    WideString text;
    text.reserve(compiled.size());
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        text += compiled[i];
        // No escape makes a dollar, so the pairs come from value itself; "$$$" gives "$$", the
        // third being unpaired.
        if (compiled[i] == u'$' && i + 1 < compiled.size() && compiled[i + 1] == u'$') ++i;
    }
    return text;
}

}  // namespace instconf
