/*
 * Checks from outside how the tool treats its command line: whatever is not an exact command with
 * the right number of arguments ends quietly with exit code zero and leaves the script alone, and
 * a valid command is just as quiet.
 */
#include "end_to_end.h"

namespace instconf::test {
namespace {

using Entry = EndToEnd;

TEST_P(Entry, AnythingButACommandDoesNothingAndExitsZero) {
    write("config.xml", exampleConfig());
    write("setup.nsi", "Name \"PRODUCT_DISPLAY_NAME_VALUE\"\r\n");
    // Taken once, before the loop, so each run is compared with the original state.
    const Snapshot before = snapshot("setup.nsi");
    // Names must match in case, dashes and spaces and come first; -nsconfig takes exactly two
    // arguments and -getconfigure three.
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
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "");
        expectUntouched(before);
    }
}

TEST_P(Entry, SuccessfulCommandExitsZeroTooAndPrintsNothing) {
    write("config.xml", exampleConfig());
    const ProcessResult result = run({"-getconfigure", "config.xml", "ns_app_version", "version.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
    // Exit code and output are the same for a rejected command, so only this file shows that the
    // command ran.
    EXPECT_EQ(read("version.txt"), "3.2.1.0");
}

INSTANTIATE_TEST_SUITE_P(, Entry, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
