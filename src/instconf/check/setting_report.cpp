/*
 * Looks up the application's settings in a loaded document and words what is wrong with them. The
 * rule behind the lookups is that only the first component with the application's cid counts, and
 * in it only the first item of a name. settingOf sorts a setting into one of four states, and
 * settingLine turns that state into a sentence, adding hints on near names, near attributes and
 * later items that hold a value but do not count. The other functions judge a value's characters,
 * explain an absent component, find the line to point at and list the settings there are.
 */
#include "instconf/check/setting_report.h"

#include <algorithm>
#include <vector>

#include "instconf/check/shown_text.h"
#include "instconf/check/suggestion.h"
#include "instconf/config/config_element.h"
#include "instconf/config/config_views.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// These two names are compared with UTF-8 text in componentHint, while appComponents spells the
// same names as UTF-16 literals. A change to one place has to be made in the other too.
const std::string componentName = "component";
const std::string idName = "cid";

// An item as instconf reads one: its attributes by name, the later of two of a name kept.
ConfigItem itemOf(const ConfigElement& element) {
    ConfigItem item;
    for (int i = 0; i < element.attributeCount(); ++i) item[element.attributeName(i)] = element.attributeValue(i);
    return item;
}

// The components that instconf would take for the application's, the first one first.
std::vector<const ConfigElement*> appComponents(const InstallerConfig& config) {
    // The order of the document is kept, and callers rely on it: front() is the component that
    // counts, and the later ones serve only for hints. The match is exact, in letter case too. A
    // document without a root gives an empty list.
    std::vector<const ConfigElement*> found;
    const ConfigElement* root = ConfigViews::root(config);
    for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
        const ConfigElement* child = root->child(i);
        if (child->name() == u"component" && child->attribute(u"cid") == appConfigComponent) found.push_back(child);
    }
    return found;
}

// A null component gives no items, which nearName relies on when the document has no matching
// component. Children with an empty name are skipped, but the name is not otherwise checked, so an
// element of whatever name counts as an item.
std::vector<ConfigItem> itemsOf(const ConfigElement* component) {
    std::vector<ConfigItem> items;
    for (int i = 0; component != nullptr && i < component->childCount(); ++i) {
        if (!component->child(i)->name().empty()) items.push_back(itemOf(*component->child(i)));
    }
    return items;
}

std::string quoted(const WideString& text) { return "\"" + shownText(text) + "\""; }

// The last digit picks the ending, except where the tens digit is 1: 2 gives "2nd" and 22 "22nd",
// but 12 and 112 give "12th" and "112th", since 112 % 100 / 10 is 1. A last digit of 0 takes
// endings[0], which is "th" as well.
std::string ordinal(std::size_t n) {
    const char* endings[] = {"th", "st", "nd", "rd"};
    const std::size_t last = n % 10;
    return std::to_string(n) + (last <= 3 && n % 100 / 10 != 1 ? endings[last] : endings[0]);
}

// What holds name after the item that counts: a later item of the first component, or an
// item of a later component, which instconf never reads.
std::string laterHolder(const std::vector<const ConfigElement*>& components, const WideString& name) {
    for (std::size_t c = 0; c < components.size(); ++c) {
        bool counted = c != 0;  // the first item of the name in the first component is the one that counts
        for (const ConfigItem& item : itemsOf(components[c])) {
            const auto itemName = item.find(u"name");
            if (itemName == item.end() || itemName->second != name) continue;
            // In the first component this skips just the first item of the name, whose state the
            // caller is already reporting. In later components the flag starts as true, so their
            // first match is looked at as well.
            if (!counted) {
                counted = true;
                continue;
            }
            const auto value = item.find(u"value");
            // An item that has no value or an empty one is passed over, as it would not explain
            // where the user's value went. The search goes on to the next holder.
            if (value == item.end() || value->second.empty()) continue;
            if (c == 0) return "; a later item of that name holds " + quoted(value->second) + ", but the first counts";
            // The index c counts from 0 and the text from 1, so c = 1 is reported as "the 2nd
            // component".
            return "; the " + ordinal(c + 1) + " component with cid=" + quoted(appConfigComponent) + " holds " +
                   quoted(value->second) + ", but only the first such component counts";
        }
    }
    return {};
}

// The names of the first component's items, for a name that is not among them.
std::string nearName(const std::vector<const ConfigElement*>& components, const WideString& name,
                     NameSource source) {
    // Two kinds of mistake are gathered in one pass: names that may be near the wanted one, and
    // attributes spelt almost like "name". A near name is the better hint and is tried first; the
    // attribute is mentioned only when no name is near.
    std::vector<std::string> names;
    std::vector<std::string> nameAttributes;  // attributes that are near "name", such as "Name"
    for (const ConfigItem& item : itemsOf(components.empty() ? nullptr : components.front())) {
        for (const auto& [attribute, value] : item) {
            if (attribute == u"name") {
                names.push_back(encodeText(value));
            } else if (!probablyMeant(encodeText(attribute), {"name"}).empty()) {
                nameAttributes.push_back(encodeText(attribute));
            }
        }
    }
    const std::string wanted = encodeText(name);
    // A name that the user gave gets its hint from didYouMean, as the typing mistake may be the
    // user's. For other sources the name is taken as right and the document's spelling is the one
    // reported. Where neither finds a match, control falls through to the attributes below.
    if (source == NameSource::user) {
        const std::string hint = didYouMean(wanted, names);
        if (!hint.empty()) return hint;
    } else if (const std::string meant = probablyMeant(wanted, names); !meant.empty()) {
        return "; the component has \"" + meant + "\" instead" +
               (differsInCaseOnly(wanted, meant) ? " (letter case counts)" : "");
    }
    if (!nameAttributes.empty()) {
        return "; an item names its setting with \"" + nameAttributes.front() + "\", not \"name\" (letter case counts)";
    }
    return {};
}

// For an item without "value": the attribute that probably stands for it.
std::string nearValue(const InstallerConfig& config, const WideString& name) {
    std::vector<std::string> attributes;
    for (const auto& entry : config.findItem(appConfigComponent, name)) {
        // The "name" attribute is left out because it already serves to find the item, so it
        // cannot be the misspelt "value".
        if (entry.first != u"name") attributes.push_back(encodeText(entry.first));
    }
    const std::string meant = probablyMeant("value", attributes);
    return meant.empty() ? std::string() : "; the item has \"" + meant + "\" instead";
}

// Continues the sentence begun in valueProblems with "declare its encoding: ", so it has to read
// on from there.
constexpr char declarations[] =
    "encoding=\"windows-1252\" for a file saved as \"ANSI\", encoding=\"ISO-8859-1\" for Latin-1";

}  // namespace

// The two checks are independent, so a value can give no problem, one or two, with the stray bytes
// first. The entries that pass false as second member are those whose text lands as written; the
// others leave that member at its default.
std::vector<ValueProblem> valueProblems(const WideString& value, TextEncoding encoding, ValueTarget target) {
    std::vector<ValueProblem> problems;
    if (const std::string bytes = strayBytes(value); !bytes.empty()) {
        const std::string start = "bytes that are not UTF-8 (" + bytes + ")";
        // Windows-1252 gets its own advice because declaring an encoding again would not help: a
        // byte such as 0x81 has no character there, so the document's text itself has to change.
        const std::string fix =
            encoding == TextEncoding::windows1252
                ? " (Windows-1252 leaves these bytes unassigned: write the character meant in the document)"
                : std::string(" (save the document as UTF-8, or declare its encoding: ") + declarations + ")";
        // The same bytes end differently by target, so each case words its own consequence. Only
        // byteScript leaves out the fix, and unknown has to cover both byte and UTF-16 scripts.
        switch (target) {
            case ValueTarget::byteScript:
                problems.push_back({start + ", which instconf passes on as they are: they land as written", false});
                break;
            case ValueTarget::utf16Script:
                problems.push_back({start + ": instconf writes each into a UTF-16 script as U+FFFD" + fix});
                break;
            case ValueTarget::nsisScript:
                problems.push_back({start + ": instconf passes them on as they are, and makensis stops at a line "
                                            "that is not UTF-8 (\"Bad text encoding\")" + fix});
                break;
            case ValueTarget::file:
                problems.push_back({start + ": instconf writes them as they are, and the file is not UTF-8" + fix});
                break;
            case ValueTarget::unknown:
                problems.push_back({start + ": instconf passes them on as they are, into a UTF-16 script as U+FFFD" + fix});
                break;
        }
    }
    if (const std::string controls = controlCharacters(value); !controls.empty()) {
        // They land as written; but in ISO-8859-1 they are most likely characters of Windows-1252 misread.
        const bool c1 = std::any_of(value.begin(), value.end(), [](char16_t unit) { return unit >= 0x80 && unit <= 0x9F; });
        if (encoding == TextEncoding::latin1 && c1) {
            problems.push_back({"control characters (" + controls + "), which an installer shows as such: in "
                                "ISO-8859-1 the bytes 0x80..0x9F are control characters; a file saved as \"ANSI\" is "
                                "Windows-1252, so declare encoding=\"windows-1252\""});
        } else {
            problems.push_back({"control characters (" + controls + "), which land as written", false});
        }
    }
    return problems;
}

// The order of the tests matters: an empty item means that nothing was found, and only then can an
// absent "value" be told from an empty one. The value is filled in for the set state alone.
Setting settingOf(const InstallerConfig& config, const WideString& name) {
    const ConfigItem item = config.findItem(appConfigComponent, name);
    if (item.empty()) return {SettingState::missing, {}};
    const auto value = item.find(u"value");
    if (value == item.end()) return {SettingState::withoutValue, {}};
    if (value->second.empty()) return {SettingState::empty, {}};
    return {SettingState::set, value->second};
}

// The consequence is the caller's text and stands right after the colon. The hints of nearValue
// and laterHolder are either empty or begin with "; ", so they can be appended without a check, as
// in "X is empty: consequence; a later item of that name holds ...".
std::string settingLine(const InstallerConfig& config, const WideString& name, const Setting& setting,
                        const std::string& consequence, NameSource source) {
    const std::string shown = encodeText(name);
    const std::vector<const ConfigElement*> components = appComponents(config);
    switch (setting.state) {
        case SettingState::set:
            return shown + " = " + quoted(setting.value);
        case SettingState::missing:
            return shown + " is missing: " + consequence + nearName(components, name, source) +
                   laterHolder(components, name);
        case SettingState::withoutValue:
            return shown + " has no \"value\" attribute: " + consequence + nearValue(config, name) +
                   laterHolder(components, name);
        case SettingState::empty:
            return shown + " is empty: " + consequence + laterHolder(components, name);
    }
    return shown;
}

std::string componentHint(const InstallerConfig& config) {
    const ConfigElement* root = ConfigViews::root(config);
    if (root == nullptr) return {};
    const std::string wanted = encodeText(appConfigComponent);
    std::vector<std::string> ids;
    for (int i = 0; i < root->childCount(); ++i) {
        const ConfigElement* child = root->child(i);
        const std::string element = encodeText(child->name());
        for (int a = 0; a < child->attributeCount(); ++a) {
            const std::string attribute = encodeText(child->attributeName(a));
            const std::string value = encodeText(child->attributeValue(a));
            if (element == componentName && attribute == idName) ids.push_back(value);
            // An exact value counts as near here, since it may stand on the wrong element or
            // attribute. The test below then drops only the exact value in its right place:
            // <Component cid="..."> with the exact id is reported, and so is a near id in
            // <component cid="...">, but a fully correct one is not.
            const bool nearId = value == wanted || !probablyMeant(value, {wanted}).empty();
            const bool elsewhere = element != componentName || attribute != idName;
            if (nearId && (elsewhere || value != wanted)) {
                return "; the document has <" + element + " " + attribute + "=\"" + value + "\">, not <" +
                       componentName + " " + idName + "=\"" + wanted + "\">";
            }
        }
    }
    // Reached only when nothing near was found, so the ids gathered on the way are the best help
    // left. They keep the document's order and may repeat.
    if (ids.empty()) return "; it has no component with a cid";
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    return "; its components' ids: " + list;
}

// Tries three places in turn: the first item with exactly this name, then the first item that
// nearly has it, and last the component itself. The result is 0 when there is no such component,
// so callers must not take 0 for a real line.
std::size_t settingLineNumber(const InstallerConfig& config, const WideString& name) {
    const std::vector<const ConfigElement*> components = appComponents(config);
    if (components.empty()) return 0;
    const ConfigElement* component = components.front();
    const ConfigElement* near = nullptr;
    std::vector<std::string> names;
    for (int i = 0; i < component->childCount(); ++i) {
        const ConfigElement* item = component->child(i);
        if (item->name().empty()) continue;
        const ConfigItem attributes = itemOf(*item);
        const auto itemName = attributes.find(u"name");
        // Returns at once, so an exact match wins even when a near one stood earlier in the
        // component.
        if (itemName != attributes.end() && itemName->second == name) return ConfigViews::line(config, *item);
        // An item that names its setting with a near attribute ("Name"), or a near name.
        for (const auto& [attribute, value] : attributes) {
            // An item may be off in one way only: for the setting "Foo", Name="Foo" and name="foo"
            // can both be near, but Name="foo" is not, because a near attribute needs the exact
            // value. The local nearValue hides the function of that name inside this loop.
            const bool nearAttribute = attribute != u"name" && !probablyMeant(encodeText(attribute), {"name"}).empty();
            const bool nearValue = attribute == u"name" && !probablyMeant(encodeText(name), {encodeText(value)}).empty();
            if (near == nullptr && ((nearAttribute && value == name) || nearValue)) near = item;
        }
    }
    return ConfigViews::line(config, near != nullptr ? *near : *component);
}

bool listSettings(const InstallerConfig& config, Findings& found) {
    const std::vector<const ConfigElement*> components = appComponents(config);
    if (components.empty()) return false;
    std::vector<WideString> seen;
    for (const ConfigItem& item : itemsOf(components.front())) {
        const auto name = item.find(u"name");
        if (name == item.end()) {
            found.detail("an item without \"name\": not a setting");
            continue;
        }
        const auto value = item.find(u"value");
        bool counts = true;
        // Comparing with each earlier name marks later duplicates, in keeping with the rule that
        // the first item counts. Items without "value" are remembered too: if the first "A" has
        // none and a second "A" holds "x", the second is still marked as not counting.
        for (const WideString& earlier : seen) counts = counts && earlier != name->second;
        found.detail(encodeText(name->second) +
                     (value == item.end() ? " has no \"value\" attribute" : " = " + quoted(value->second)) +
                     (counts ? "" : " (does not count: an earlier item has this name)"));
        seen.push_back(name->second);
    }
    // Later components get one summary line instead of a listing, as none of their items is used.
    if (components.size() > 1) {
        found.detail("and " + std::to_string(components.size() - 1) + " later component(s) with cid=" +
                     quoted(appConfigComponent) + ", which do not count");
    }
    return true;
}

}  // namespace instconf
