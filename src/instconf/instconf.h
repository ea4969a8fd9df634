#pragma once

// instconf's library, the header to start from. InstallerConfig loads an installer
// configuration document and reads its settings; substitutePlaceholders and
// queryConfigurationValue run instconf's two commands in-process and say in a CommandResult
// whether they were done, and why not; dispatchCommand runs either by its word; encodeText
// and decodeText turn the library's UTF-16 text into UTF-8 and back; version() and the
// INSTCONF_VERSION_* macros say which library it is. Every path and name is taken as UTF-16
// or, on Linux as the system has it, as UTF-8 (std::string); a UTF-16 path with a lone
// surrogate (outside U+DC80..U+DCFF, which stand for bytes that are not UTF-8), and a path
// that holds a NUL, name no file and are a fault of the arguments.
//
// pugixml: instconf::core is built against pugixml's default build (char, UTF-8: Debian's
// libpugixml-dev) and links it; a pugixml compiled with PUGIXML_WCHAR_MODE cannot be linked
// beside it. (CMake links libpugixml.a, pkg-config the system's pugixml; a host that uses
// pugixml itself uses that one.) find_package(instconf COMPONENTS core) stops a configure
// that finds such a pugixml, with that sentence.
//
// What a call does to the process that makes it:
// - exceptions: none leaves a command or a load (but one that a host's own onLoaded throws,
//   which reaches it once the load is done); memory that runs out is a fault
//   (CommandResult::Fault::memory, a load's unreadable report) with the file as it was. The
//   lookups and the text functions return strings, and as any such function throw
//   std::bad_alloc when memory runs out for what they return.
// - signals: no handler is set or changed. An overwrite in place
//   holds every signal back on the calling thread alone while it writes (pthread_sigmask)
//   and then puts that thread's mask back as it was. A write into a pipe whose reader has
//   gone, or past a file-size limit, raises SIGPIPE or SIGXFSZ as any write does: a host
//   that does not ignore them ends by them. A signal that ends the host in the middle of a
//   write may leave a temporary file (".instconf-*.tmp") beside the file, or a new, empty
//   output; the instconf program removes them, as its main sets that up.
// - descriptors: the library never looks at the host's. A descriptor that the host holds
//   on the file is a reader like any other: the file is replaced by rename where an
//   overwrite would change nothing else, and that descriptor goes on reading the old
//   content, whole. (The instconf program writes in place a file that its caller handed it
//   open, as a shell's `exec 5>>log`, so that the caller's later writes follow.)
// - memory: it comes from the heap and the system's pages, and pugixml keeps whatever
//   memory functions the host gave it (or its own).
// - threads: calls on different files run side by side; two on the same file take turns,
//   one waiting for the other's lock, as two runs of instconf do. One InstallerConfig may be
//   read from any number of threads at once through its const functions, as long as none
//   loads into it or destroys it meanwhile.
#include "instconf/app/dispatch.h"
#include "instconf/commands/command_result.h"
#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"
#include "instconf/config/installer_config.h"
#include "instconf/support/utf8.h"
#include "instconf/version.h"
