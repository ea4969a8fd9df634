#pragma once

#include <string>
#include <vector>

#include "instconf/check/findings.h"
#include "instconf/config/document_encoding.h"
#include "instconf/support/wide_string.h"

namespace instconf {

class InstallerConfig;

enum class SettingState { set, missing, withoutValue, empty };

struct Setting {
    SettingState state;
    WideString value;
};

// The setting as instconf reads it: the first item of the name in the first application
// component decides.
Setting settingOf(const InstallerConfig& config, const WideString& name);

// Who asked for the setting: its name comes from instconf (-nsconfig's five) or from the
// user (--get NAME), which decides whom a near name blames.
enum class NameSource { instconf, user };

// "ns_app_version = "3.2.1.0"", or what is wrong with it followed by consequence and by
// what the document holds instead: a near name, an item without "value" but with a near
// attribute, a later item or component of the same name that does not count.
std::string settingLine(const InstallerConfig& config, const WideString& name, const Setting& setting,
                        const std::string& consequence, NameSource source);

// Where instconf writes a value: into a file of its own (-getconfigure), or into a script
// of bytes, an NSIS script of bytes or a UTF-16 script; unknown without a script.
enum class ValueTarget { file, byteScript, nsisScript, utf16Script, unknown };

struct ValueProblem {
    std::string text;
    bool counts = true;  // false for a note: the value lands as written
};

// What is wrong with a value read from a document in encoding and written to target, each
// with what instconf then does and the way out: bytes that are not UTF-8 ("bytes that are
// not UTF-8 (A9): ..."), which land as they are but in a UTF-16 script, and which makensis
// stops at; control characters. Empty when the value is text.
std::vector<ValueProblem> valueProblems(const WideString& value, TextEncoding encoding, ValueTarget target);

// What the document holds instead of the application component: elements and attributes
// near "component" and "cid", or the ids of its components. "" when it has none.
std::string componentHint(const InstallerConfig& config);

// The line in the document that a finding about the setting points at: the item that
// counts, else an item whose name is near it, else the application component; 0 for none.
std::size_t settingLineNumber(const InstallerConfig& config, const WideString& name);

// Every item of the application component, one a detail line, in document order, saying
// which do not count. False when there is no such component.
bool listSettings(const InstallerConfig& config, Findings& found);

}  // namespace instconf
