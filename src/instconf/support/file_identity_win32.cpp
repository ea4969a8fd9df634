#include "instconf/support/file_identity_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace instconf {
namespace {

// The DACL of an object, as text; empty when it cannot be read.
std::wstring accessOf(HANDLE file, PSID* owner, PSECURITY_DESCRIPTOR* descriptor) {
    PACL dacl = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner,
                        nullptr, &dacl, nullptr, descriptor) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(*descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return {};
    }
    std::wstring access(text);
    LocalFree(text);
    return access;
}

// True when the process's token gives sid as the SID of kind: TokenUser or TokenOwner, whose
// structures both start with it.
bool tokenGives(PSID sid, TOKEN_INFORMATION_CLASS kind) {
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size >= sizeof(PSID) && GetTokenInformation(token, kind, buffer.data(), size, &size)) {
            same = EqualSid(sid, *reinterpret_cast<PSID*>(buffer.data())) != 0;
        }
        CloseHandle(token);
    }
    return same;
}

}  // namespace

// A new file would belong to that user, and a replacement would change another user's file
// into one of the caller's.
bool isCallersSid(PSID owner) { return tokenGives(owner, TokenUser); }

bool isCallersDefaultOwner(PSID owner) { return tokenGives(owner, TokenOwner); }

bool isWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

void inspectIdentity(HANDLE file, TargetFacts& facts) {
    BY_HANDLE_FILE_INFORMATION information;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    facts.identityReadable =
        GetFileInformationByHandle(file, &information) && !accessOf(file, &owner, &descriptor).empty();
    if (facts.identityReadable) {
        facts.links = information.nNumberOfLinks;
        facts.ownerIsCallers = isCallersSid(owner);
    }
    LocalFree(descriptor);
}

}  // namespace instconf
