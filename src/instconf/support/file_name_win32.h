#pragma once

#include <windows.h>

#include "instconf/support/wide_string.h"

// The name of an opened file on Windows, at any length the system allows, and whether a
// name still leads to that file.
namespace instconf {

// How every open of these programs shares a file: another program may read, write, rename
// or delete it meanwhile, as it may while an ordinary overwrite holds it.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full name of the file that the handle holds, as a \\?\ path, once it is known to open
// that same file again; empty when the system gives no such name. (Wine shows a Unix name
// that ends in a dot or a space without them, which names another file or none.)
WideString verifiedNameOf(HANDLE file);

// True when path, opened now, is the file that the handle holds.
bool namesFile(const WideString& path, HANDLE file);

// CreateFileW that waits out another program's open without sharing (an indexer, a virus
// scanner, an editor that saves) as Windows build tools wait for it: some ten seconds,
// after which the sharing violation stands.
HANDLE openWaitingOutSharing(const WideString& path, DWORD access, DWORD disposition);

// The folder part of a full name, with its last separator; empty when there is none.
WideString folderOf(const WideString& name);

}  // namespace instconf
