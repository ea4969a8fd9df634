// instconf-check asks the makensis at hand what it builds by default: a Unicode one, and a
// stub in front of it on the PATH that answers and builds as a makensis made for ANSI
// installers with longer strings. Each verdict is held against what that makensis builds.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using CheckMakensisDefaults = EndToEnd;

// The makensis that the PATH finds, or "".
std::string makensisOnPath() {
    std::istringstream folders(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path program = fs::path(folder.empty() ? "." : folder) / "makensis";
        if (access(program.c_str(), X_OK) == 0) return program.string();
    }
    return {};
}

// A makensis whose installers are ANSI unless a script says otherwise, and whose strings
// hold 8192 characters: it builds and answers -HDRINFO as the real one given "Unicode
// false" first, and preprocesses as the real one does (which prints no such line).
std::string ansiStub(const std::string& real) {
    return "#!/bin/sh\n"
           "case \" $* \" in\n"
           "  *\" -HDRINFO \"*) '" + real + "' '-XUnicode false' \"$@\" | sed 's/NSIS_MAX_STRLEN=1024/NSIS_MAX_STRLEN=8192/' ;;\n"
           "  *\" -SAFEPPO \"*) exec '" + real + "' \"$@\" ;;\n"
           "  *) exec '" + real + "' '-XUnicode false' \"$@\" ;;\n"
           "esac\n";
}

TEST_P(CheckMakensisDefaults, AsksTheMakensisAtHand) {
    const std::string real = makensisOnPath();
    if (real.empty()) GTEST_SKIP() << "makensis is not installed";
    fs::create_directory(file("ansi"));
    write("ansi/makensis", ansiStub(real));
    fs::permissions(file("ansi/makensis"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string legal = "\xC2\xA9 2026 \xE2\x9C\x93";  // "© 2026 ✓"
    const struct {
        const char* what;
        std::string path;  // in front of the PATH
        int status;
        std::string line;
    } cases[] = {
        {"a makensis that builds Unicode by default", "", 0, "builds Unicode by default, strings of up to 1023 characters\n"},
        {"one that builds ANSI by default", file("ansi").string(), 1,
         "the installer is ANSI (no \"Unicode true\", and this makensis builds ANSI by default)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("config.xml", appConfig(allFiveItems));
        write("setup.nsi", "SetCompress off\nOutFile \"out.exe\"\nName \"PRODUCT_LEGAL_VALUE\"\nSection\nSectionEnd\n");
        const std::string path = "PATH=" + (c.path.empty() ? "" : c.path + ":") + std::getenv("PATH");
        ProcessOptions options;
        options.wrapper = {"env", path};
        const ProcessResult result = check({"--verbose", "-nsconfig", "config.xml", "setup.nsi"}, options);
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_NE(causes(result.output).find(c.line), std::string::npos) << result.output;
        if (!c.path.empty()) EXPECT_NE(result.output.find("strings of up to 8191 characters"), std::string::npos);
        run({"-nsconfig", "config.xml", "setup.nsi"});
        const ProcessResult makensis = runProcess({"env", path, "makensis", "-V1", file("setup.nsi").string()});
        ASSERT_EQ(makensis.exitCode, 0) << makensis.output;
        const std::optional<std::string> installer = read("out.exe");
        ASSERT_TRUE(installer);
        const bool shown = installer->find(utf16(decodeText(legal), false)) != std::string::npos;
        EXPECT_EQ(shown, c.status == 0) << "the installer shows the name as written";
        fs::remove(file("out.exe"));
    }
}

INSTANTIATE_TEST_SUITE_P(, CheckMakensisDefaults, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
