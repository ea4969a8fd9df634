#include "instconf/check/version_resource.h"

#include <windows.h>

#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

struct Languages {
    HMODULE module;
    std::vector<std::string> blocks;
};

BOOL CALLBACK addLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context) {
    Languages& languages = *reinterpret_cast<Languages*>(context);
    const HRSRC found = FindResourceExW(module, type, name, language);
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr) languages.blocks.emplace_back(static_cast<const char*>(bytes), SizeofResource(module, found));
    return TRUE;
}

BOOL CALLBACK addFirstName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) {
    EnumResourceLanguagesW(module, type, name, addLanguage, context);
    return FALSE;  // the first version resource, as the system's own query takes
}

const char noResource[] = "has no version resource: it is not an installer that makensis built with VIProductVersion";

// A file that the loader takes for no program at all (ERROR_BAD_EXE_FORMAT) is said to be
// one, as the native build's own reading of the headers says it.
bool isWindowsProgram(const WideString& path) {
    const HMODULE module =
        LoadLibraryExW(asWide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return GetLastError() != ERROR_BAD_EXE_FORMAT;
    FreeLibrary(module);
    return true;
}

}  // namespace

std::optional<VersionResource> readVersionResource(const WideString& path, std::string& failure) {
    if (GetFileAttributesW(asWide(path)) == INVALID_FILE_ATTRIBUTES) {
        failure = "cannot be read";
        return std::nullopt;
    }
    // The fixed part as the system's own query gives it.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(asWide(path), &ignored);
    std::string info(size, '\0');
    if (size == 0 || !GetFileVersionInfoW(asWide(path), 0, size, info.data())) {
        failure = isWindowsProgram(path) ? noResource : "not a Windows program";
        return std::nullopt;
    }
    std::optional<VersionResource> resource = parseVersionBlock(info);
    if (!resource) {
        failure = "has a version resource that cannot be read";
        return std::nullopt;
    }
    void* value = nullptr;
    UINT length = 0;
    resource->fileVersion.reset();
    resource->productVersion.reset();
    if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        const auto split = [](DWORD high, DWORD low) {
            return VersionResource::Version{HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
        };
        resource->fileVersion = split(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        resource->productVersion = split(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    // GetFileVersionInfoW gives one language's resource; makensis writes one for each
    // language that has strings, which the resource functions give one by one.
    Languages languages{LoadLibraryExW(asWide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE), {}};
    if (languages.module != nullptr) {
        EnumResourceNamesW(languages.module, MAKEINTRESOURCEW(16), addFirstName, reinterpret_cast<LONG_PTR>(&languages));
        FreeLibrary(languages.module);
    }
    if (!languages.blocks.empty()) resource->tables.clear();
    for (const std::string& block : languages.blocks) {
        if (const std::optional<VersionResource> one = parseVersionBlock(block)) {
            resource->tables.insert(resource->tables.end(), one->tables.begin(), one->tables.end());
        }
    }
    return resource;
}

}  // namespace instconf
