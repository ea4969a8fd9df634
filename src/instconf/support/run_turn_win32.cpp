/*
 * Lets one run at a time hold a named mutex that stands for a file. The RunTurn constructor
 * derives the name from the open file, makes or opens the mutex, checks whose it is and waits for
 * it; it ends with either mutex_ set or a reason in refusal_. runTurnObstacle() goes the same way
 * for a path, only to learn that reason.
 */
#include "instconf/support/run_turn_win32.h"

#include <aclapi.h>

#include <string>

#include "instconf/support/file_identity_win32.h"
#include "instconf/support/run_lock.h"
#include "instconf/support/utf8.h"
#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

constexpr DWORD longestWait = 10000;  // ms; a run holds the turn for a moment only

// A mutex that another user made could be held by that user at will. One whose owner the
// system does not give (Wine keeps none for an object made without a security descriptor)
// is taken for the caller's: the wait for it is bounded all the same.
bool isCallersObject(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    // owner points into descriptor, so it is judged before that is freed.
    const bool callers = owner == nullptr || isCallersSid(owner) || isCallersDefaultOwner(owner);
    LocalFree(descriptor);
    return callers;
}

}  // namespace

std::wstring runTurnName(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION identity;
    if (!GetFileInformationByHandle(file, &identity)) return {};
    // The longest name fits: 19 characters of prefix, 8 of serial, a hyphen and 16 of index make
    // 44, and the NUL 45. Serial 1A2B3C4D with index 0 and 2F ends in 1a2b3c4d-000000000000002f.
    wchar_t name[64];
    wsprintfW(name, L"%hs%08lx-%08lx%08lx", runTurnNamePrefix, identity.dwVolumeSerialNumber, identity.nFileIndexHigh,
              identity.nFileIndexLow);
    return name;
}

RunTurn::RunTurn(HANDLE file) {
    const std::wstring name = runTurnName(file);
    if (name.empty()) {
        refusal_ = "the file's volume and index, which name the mutex that runs take turns by, cannot be read";
        return;
    }
    const std::string shown = encodeText(fromWide(name.c_str()));
    // Not owned at creation: the wait below takes a new mutex and an existing one alike.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        refusal_ = GetLastError() == ERROR_INVALID_HANDLE
                       ? "another program made an object named " + shown + " that is not a mutex, where instconf's "
                                                                           "runs of this file take turns"
                       : "the mutex " + shown + " that instconf's runs of this file take turns by cannot be made";
        return;
    }
    // CreateMutexW sets this error on success too, so it is read before another call can replace
    // it. A mutex just made here needs no check of its owner.
    if (GetLastError() == ERROR_ALREADY_EXISTS && !isCallersObject(mutex)) {
        CloseHandle(mutex);
        refusal_ = "the mutex " + shown + " that instconf's runs of this file take turns by belongs to another user";
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex, longestWait);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        mutex_ = mutex;
        return;
    }
    CloseHandle(mutex);
    refusal_ = "another program has held the mutex " + shown +
               " that instconf's runs of this file take turns by for ten seconds";
}

// Windows lets only the thread that took a mutex release it, so a RunTurn must be destroyed on the
// thread that made it.
RunTurn::~RunTurn() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

std::string runTurnObstacle(const WideString& path) {
    const HANDLE file = CreateFileW(asWide(path), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string refusal;
    // The temporary gives the turn back at the end of this statement, after its refusal is copied.
    // Like any RunTurn, it may wait the full ten seconds.
    if (GetFileType(file) == FILE_TYPE_DISK) refusal = RunTurn(file).refusal();
    CloseHandle(file);
    return refusal;
}

}  // namespace instconf
