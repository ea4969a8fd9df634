#pragma once

// instconf's library, the header to start from. InstallerConfig loads an installer
// configuration document and reads its settings; substitutePlaceholders and
// queryConfigurationValue run instconf's two commands in-process and say in a CommandResult
// whether they were done, and why not; dispatchCommand runs either by its word; encodeText
// and decodeText turn the library's UTF-16 text into UTF-8 and back. Every path and name is
// taken as UTF-16 or, on Linux as the system has it, as UTF-8 (std::string).
//
// What a call does to the process that makes it:
// - signals: no handler is set or changed. An overwrite in place
//   holds every signal back on the calling thread alone while it writes (pthread_sigmask)
//   and then puts that thread's mask back as it was. A write into a pipe whose reader has
//   gone, or past a file-size limit, raises SIGPIPE or SIGXFSZ as any write does: a host
//   that does not ignore them ends by them. A signal that ends the host in the middle of a
//   write may leave a temporary file (".instconf-*.tmp") beside the file, or a new, empty
//   output; the instconf program removes them, as its main sets that up.
// - memory: it comes from the heap and the system's pages, and pugixml keeps whatever
//   memory functions the host gave it (or its own).
// - threads: calls on different files run side by side; two on the same file take turns,
//   one waiting for the other's lock, as two runs of instconf do.
#include "instconf/app/argument_list.h"
#include "instconf/app/dispatch.h"
#include "instconf/commands/command_result.h"
#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
