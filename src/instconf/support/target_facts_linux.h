#pragma once

#include <string>

#include "instconf/support/file_identity_linux.h"
#include "instconf/support/target_file.h"

// Linux: what one inspection of the writer's opened target reports, read off the system for
// the rules of planRewrite().
namespace instconf {

// Fills facts of the regular file open as fd, of the given identity (none where it cannot
// be read), whose folder is open as folder (-1 when it was not found) and holds it under its
// name there when namedInItsFolder (which counts only with an identity).
void inspectTarget(int fd, int folder, bool namedInItsFolder, const std::optional<FileIdentity>& identity,
                   TargetFacts& facts);

}  // namespace instconf
