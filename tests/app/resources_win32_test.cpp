// The version resources and the manifests of instconf.exe and instconf-check.exe, read
// back as Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace instconf {
namespace {

const wchar_t* const programs[] = {L"instconf.exe", L"instconf-check.exe"};

// The programs lie beside the test program.
std::wstring programPath(const wchar_t* program) {
    // GetModuleFileNameW returns the length without the terminator, so the resize cuts the buffer
    // down to the path itself.
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    // The + 1 keeps the backslash, so the program's name can follow directly.
    return self.substr(0, self.find_last_of(L'\\') + 1) + program;
}

// VerQueryValueW hands back a pointer into info, so the text is copied out. A missing string gives
// an empty result, which then fails the caller's comparison.
std::wstring versionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The path names one fixed string table; strings stored under another language or code page
    // would not be found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(Resources, VersionResourceNamesTheProductItsVersionAndItsMakers) {
    for (const wchar_t* program : programs) {
        const std::wstring path = programPath(program);
        DWORD ignored = 0;
        // The size is 0 when there is no version resource, and the assertion below then stops the
        // test before the empty buffer is used.
        std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
        ASSERT_FALSE(info.empty()) << "no version resource";
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        EXPECT_EQ(versionString(info, L"ProductName"), L"instconf");
        EXPECT_EQ(versionString(info, L"CompanyName"), L"the instconf developers");
        EXPECT_EQ(versionString(info, L"LegalCopyright"), L"Copyright (c) 2026 the instconf developers. MIT licence.");
        // The empty wide literal joins with the narrow macro text and makes the whole literal
        // wide.
        EXPECT_EQ(versionString(info, L"ProductVersion"), L"" INSTCONF_VERSION);
        EXPECT_EQ(versionString(info, L"FileVersion"), L"" INSTCONF_VERSION);
        EXPECT_EQ(versionString(info, L"OriginalFilename"), program);
        EXPECT_FALSE(versionString(info, L"FileDescription").empty());
    }
}

TEST(Resources, ManifestAsksForNoElevationAndLongPaths) {
    for (const wchar_t* program : programs) {
        // Mapped as data, the program's resources can be read without running any of its code.
        const HMODULE module = LoadLibraryExW(programPath(program).c_str(), nullptr,
                                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
        const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        ASSERT_NE(resource, nullptr) << "no manifest";
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, resource)));
        // The text lies in the mapped module, so it is copied before FreeLibrary. Its length comes
        // from the resource size, as no terminator is promised.
        const std::string manifest(text, SizeofResource(module, resource));
        FreeLibrary(module);
        EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
        // Starting at ">" makes the match independent of attributes in the opening tag.
        EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
        EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
        // A manifest version has four parts: an INSTCONF_VERSION of 1.2.3 is looked for as
        // 1.2.3.0.
        EXPECT_NE(manifest.find("version=\"" INSTCONF_VERSION ".0\""), std::string::npos);
    }
}

}  // namespace
}  // namespace instconf
