#include <filesystem>

#include "end_to_end.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;

// instconf.exe started by CreateProcessW with raw command lines: the arguments it gets are
// those that the Windows rules for command lines define.
class RawCommandLine : public TempDirTest {
protected:
    void TearDown() override {
        log_.showIfFailed();
        TempDirTest::TearDown();
    }

    // With sharing and heldFile, another program holds heldFile open while instconf runs.
    int launch(const std::string& commandLine, const std::string& sharing = {}, const std::string& heldFile = {}) const {
        write("command-line.txt", commandLine);
        ProcessOptions options;
        options.workingDirectory = dir().string();
        std::vector<std::string> command = {INSTCONF_WINE_RUN, INSTCONF_RAW_LAUNCH, "command-line.txt"};
        if (!sharing.empty()) command.insert(command.end(), {sharing, heldFile});
        return log_.run(command, options).exitCode;
    }

private:
    mutable RunLog log_;
};

TEST_F(RawCommandLine, ArgumentsArriveAsWindowsSplitsThem) {
    write("my config.xml", appConfig(R"(<item name="display name" value="Spaced Out"/>)"
                                     R"(<item name="quote&quot;name" value="Q"/>)"
                                     R"(<item name="back\slash" value="B"/>)"
                                     "<item name=\"\xC3\xA9\" value=\"E\"/>"));
    const struct {
        std::string commandLine, output, expected;
    } cases[] = {
        {R"(instconf.exe -getconfigure "my config.xml" "display name" out1.txt)", "out1.txt", "Spaced Out"},
        {R"(instconf.exe -getconfigure "my config.xml" quote\"name out2.txt)", "out2.txt", "Q"},
        {R"(instconf.exe -getconfigure "my config.xml" back\slash out3.txt)", "out3.txt", "B"},
        {R"(instconf.exe -getconfigure "my config.xml" "back\slash" "out 4.txt")", "out 4.txt", "B"},
        {"instconf.exe -getconfigure \"my config.xml\" \xC3\xA9 \"\xC3\xBC 5.txt\"", "\xC3\xBC 5.txt", "E"},
        {"\"C:\\Program Files\\instconf.exe\"   -getconfigure\t\"my config.xml\" display\" \"name out6.txt", "out6.txt",
         "Spaced Out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch(c.commandLine), 0) << c.commandLine;
        EXPECT_EQ(read(c.output), c.expected) << c.commandLine;
    }
}

TEST_F(RawCommandLine, EmptyQuotedArgumentIsAnArgument) {
    write("config.xml", appConfig(R"(<item name="k" value="v"/>)"));
    // Five arguments, so the command refuses them; had the empty one been dropped, the four
    // left would have written "v" into out.txt.
    EXPECT_EQ(launch(R"(instconf.exe -getconfigure config.xml "" k out.txt)"), 0);
    EXPECT_FALSE(fs::exists(file("out.txt")));
}

// An editor, an indexer or a virus scanner may hold the script open. Where it shares
// writing, an ordinary overwrite succeeds, and so does instconf: in place when the file
// cannot be replaced. Where it does not, neither can write.
TEST_F(RawCommandLine, FileHeldOpenByAnotherProgram) {
    write("config.xml", appConfig(R"(<item name="ns_app_version" value="3.2.1.0"/>)"));
    const std::string script = "VIProductVersion \"PRODUCT_VERSION_VALUE\"\r\n";
    const struct {
        const char* sharing;
        std::string expected;
    } cases[] = {
        {"r", script},
        {"rw", "VIProductVersion \"3.2.1.0\"\r\n"},
        {"rwd", "VIProductVersion \"3.2.1.0\"\r\n"},
    };
    for (const auto& c : cases) {
        write("setup.nsi", script);
        EXPECT_EQ(launch("instconf.exe -nsconfig config.xml setup.nsi", c.sharing, "setup.nsi"), 0) << c.sharing;
        EXPECT_EQ(read("setup.nsi"), c.expected) << "shared: " << c.sharing;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"command-line.txt", "config.xml", "setup.nsi"}));
}

}  // namespace
}  // namespace instconf::test
