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

// True when the file belongs to the user the program runs as: a new file would belong to
// that user, and a replacement would change another user's file into one of the caller's.
bool isCallersSid(PSID owner) {
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != 0;
        }
        CloseHandle(token);
    }
    return same;
}

}  // namespace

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

// Under Wine a file is a Unix file whose mode, group, ACL and extended attributes Windows
// cannot see and a replacement cannot carry; only an overwrite keeps them. Wine shows the
// mode in the access list (owner, everyone; not the group), and makes a new file with the
// caller's umask, which a Windows program cannot read: only a new file's list, once made,
// tells whether it is the old one's. (What the list cannot show, a group's write bit or an
// execute bit, a replacement does not keep.)
bool sameAccess(HANDLE one, HANDLE other) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR first = nullptr, second = nullptr;
    const std::wstring access = accessOf(one, &owner, &first);
    const bool same = !access.empty() && access == accessOf(other, &owner, &second);
    LocalFree(first);
    LocalFree(second);
    return same;
}

}  // namespace instconf
