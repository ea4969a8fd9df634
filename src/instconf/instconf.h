#pragma once

// instconf's library, the header to start from: InstallerConfig loads an installer
// configuration document and reads its settings; substitutePlaceholders and
// queryConfigurationValue run instconf's two commands in-process, dispatchCommand either
// by its word; encodeText and decodeText turn the library's UTF-16 text into UTF-8 and back.
#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"
#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
