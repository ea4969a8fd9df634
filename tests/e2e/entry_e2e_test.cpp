#include "end_to_end.h"

namespace instconf::test {
namespace {

using Entry = EndToEnd;

TEST_P(Entry, AnythingButACommandDoesNothingAndExitsZero) {
    put("config.xml", exampleConfig());
    put("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n");
    age("setup.nsi");
    const auto before = modified("setup.nsi");
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"-unknown"},
        {"-NSCONFIG", "config.xml", "setup.nsi"},
        {"--nsconfig", "config.xml", "setup.nsi"},
        {"-nsconfig ", "config.xml", "setup.nsi"},
        {"config.xml", "-nsconfig", "setup.nsi"},
        {"-nsconfig"},
        {"-nsconfig", "config.xml"},
        {"-nsconfig", "config.xml", "setup.nsi", "extra"},
        {"-GetConfigure", "config.xml", "ns_app_version", "out.txt"},
        {"-getconfigure", "config.xml", "ns_app_version"},
        {"-getconfigure", "config.xml", "ns_app_version", "out.txt", "extra"},
    };
    for (const std::vector<std::string>& arguments : argumentLists) {
        std::string shown;
        for (const std::string& argument : arguments) shown += "[" + argument + "]";
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << shown;
        EXPECT_EQ(result.output, "") << shown;
        EXPECT_EQ(listing(), (std::vector<std::string>{"config.xml", "setup.nsi"})) << shown;
        EXPECT_EQ(get("setup.nsi"), "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n") << shown;
        EXPECT_EQ(modified("setup.nsi"), before) << shown;
    }
}

TEST_P(Entry, SuccessfulCommandExitsZeroTooAndPrintsNothing) {
    put("config.xml", exampleConfig());
    const ProcessResult result = run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get("version.txt"), "3.2.1.0");
}

INSTANTIATE_TEST_SUITE_P(, Entry, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
