#pragma once

#include <windows.h>

#include "instconf/support/wide_string.h"

// The writer's temporary files on Windows: made beside the target, held open by the run from
// start to end, so that no other program can strand one.
namespace instconf {

// A new file in folder (which ends with a separator) under a fresh name, created
// exclusively and marked for deletion: a run that ends in any way, killed included, leaves
// nothing, as the system deletes it when the handle closes. While it is marked no other
// program can open it; the handle shares everything, so that one that opens it once it is
// not (an indexer, a virus scanner) can neither keep it from being renamed nor from being
// deleted. INVALID_HANDLE_VALUE when none can be made; path is then empty.
HANDLE createTemporaryIn(const WideString& folder, WideString& path);

// Marks the file for deletion when its handle closes, or takes the mark back.
bool deleteOnClose(HANDLE file, bool deleteIt);

// Puts the file named temporaryPath, which temporary holds, in the place of the file named
// path, as Windows replaces a file: the new one takes the old one's access list and
// streams, while a handle that shares deletion (the run's, with its lock) may hold the old
// one. False leaves the old file under its name, and the new one under its own.
bool replaceKeepingAccess(const WideString& path, HANDLE temporary, const WideString& temporaryPath);

}  // namespace instconf
