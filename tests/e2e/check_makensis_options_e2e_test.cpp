// The build's own makensis options reach makensis: a script that makensis reads only as
// Windows-1252 is judged through makensis with -INPUTCHARSET CP1252, and by the checker's
// own reading without it; the filled script then builds with the same option.
#include "end_to_end.h"
#include "instconf/support/utf8.h"

namespace instconf::test {
namespace {

using CheckMakensisOptions = EndToEnd;

TEST_P(CheckMakensisOptions, HandsOnTheInputCharset) {
    if (runProcess({"makensis", "-VERSION"}).exitCode != 0) GTEST_SKIP() << "makensis is not installed";
    write("config.xml", appConfig(allFiveItems));
    // "Caf\xE9" is "Café" in Windows-1252 and no UTF-8: makensis stops on it unless told.
    write("setup.nsi", "Unicode true\nSetCompress off\nOutFile \"out.exe\"\n"
                       "Name \"PRODUCT_DISPLAY_NAME_VALUE Caf\xE9\"\nSection\nSectionEnd\n");
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string reading;
    } cases[] = {
        {"with -INPUTCHARSET CP1252", {"-INPUTCHARSET", "CP1252"},
         "setup.nsi: followed each value to where it lands with makensis -SAFEPPO;"},
        {"without it", {}, "(makensis -SAFEPPO stops: Bad text encoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--verbose", "-nsconfig", "config.xml", "setup.nsi"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult result = check(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(c.reading), std::string::npos) << result.output;
    }
    run({"-nsconfig", "config.xml", "setup.nsi"});
    const ProcessResult makensis =
        runProcess({"makensis", "-V1", "-INPUTCHARSET", "CP1252", file("setup.nsi").string()});
    ASSERT_EQ(makensis.exitCode, 0) << makensis.output;
    const std::optional<std::string> installer = read("out.exe");
    ASSERT_TRUE(installer);
    EXPECT_NE(installer->find(utf16(decodeText("Northwind Notes Caf\xC3\xA9"), false)), std::string::npos);
}

// The native build only: under Wine there is no makensis.exe for the checker to run.
INSTANTIATE_TEST_SUITE_P(, CheckMakensisOptions, ::testing::ValuesIn(nativeBinary()), binaryName);

}  // namespace
}  // namespace instconf::test
