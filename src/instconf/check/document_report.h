#pragma once

#include <string>

#include "instconf/check/findings.h"
#include "instconf/check/instconf_run.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/wide_string.h"

namespace instconf {

// Where a relative path is looked for, " (a relative path, looked for in /work)", the
// first thing to check when a file is not found; "" for an absolute path.
std::string whereRelative(const WideString& path);

// Loads the document into config as instconf does, with a finding for each reason
// that instconf would stop there (the file, XML, the "installer" element), for an encoding
// other than UTF-8 (a note) and for a missing application component. True when instconf
// would go on from there.
bool reportDocument(const ServedDocument& document, InstallerConfig& config, Findings& found);

// Loads the document at path into config without a finding: true when it is a regular file
// that instconf loads as an installer configuration document.
bool loadInstallerDocument(const WideString& path, InstallerConfig& config);
bool isInstallerDocument(const WideString& path);

}  // namespace instconf
