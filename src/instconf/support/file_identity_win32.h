#pragma once

#include <windows.h>

#include "instconf/support/target_file.h"

// What makes a Windows file the same file to its users besides its content: its links, its
// owner and its access list; and what Wine lets a replacement carry of them.
namespace instconf {

// True when the program runs under Wine, where a file is a Unix file.
bool isWine();

// Fills the facts of the file's identity: its links, whether its owner is the caller, and
// whether all of it could be read. Windows has no group of a file, and only the owner may
// give a file away.
void inspectIdentity(HANDLE file, TargetFacts& facts);

// True when the owner is the user the program runs as.
bool isCallersSid(PSID owner);
// True when the owner is the one that the program's new objects get: the user, or for an
// administrator the Administrators group (as under Wine).
bool isCallersDefaultOwner(PSID owner);

}  // namespace instconf
