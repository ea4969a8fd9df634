#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "commands/five_passes.h"
#include "end_to_end.h"
#include "instconf/support/temporary_name.h"

namespace instconf::test {
namespace {

namespace fs = std::filesystem;
using Faults = EndToEnd;

// An installer script of about size bytes with a placeholder every 2 KB or so.
std::string largeScript(std::size_t size) {
    std::string block;
    while (block.size() < 2048) block += "  File /r \"dist\\bin\\*.*\" ; caf\xC3\xA9\r\n";
    block += "  VIAddVersionKey \"FileVersion\" \"PRODUCT_VERSION_VALUE\"\r\n";
    std::string script;
    script.reserve(size + block.size());
    while (script.size() < size) script += block;
    return script;
}

std::string versionConfig(const std::string& version) {
    return appConfig("<item name=\"ns_app_version\" value=\"" + version + "\"/>");
}

// Stale temporary files of killed runs; removed, so that each run is judged alone.
int removeTemporaries(const fs::path& dir) {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (isTemporaryName(fromFsPath(entry.path().filename()))) {
            fs::remove(entry.path());
            ++count;
        }
    }
    return count;
}

// The signals that end a run: a kill, a terminal's interrupt or hang-up, a stop request.
constexpr int endingSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};

// 16 MB (4 MB under the sanitizers, which look for faults, not for scale) give a run long
// enough to be killed at many moments of its reading, writing and renaming; the long run
// (INSTCONF_TEST_SLOW set) shows the same at a scale where memory and the disk's speed
// come into play.
TEST_P(Faults, KilledAtAnyMomentLeavesTheOldOrTheNewContent) {
#ifdef INSTCONF_SANITIZE
    std::size_t size = 4u << 20;
#else
    std::size_t size = 16u << 20;
#endif
    if (std::getenv("INSTCONF_TEST_SLOW") != nullptr) size = GetParam().name == "native" ? 200u << 20 : 64u << 20;
    const std::string old = largeScript(size);
    write("config.xml", versionConfig("3.2.1.0"));
    // The quicker of two complete runs sets the range of the moments to kill at.
    double seconds = 1e9;
    for (int i = 0; i < 2; ++i) {
        write("reference.nsi", old);
        seconds = std::min(seconds, run({"-nsconfig", "config.xml", "reference.nsi"}).seconds);
    }
    const std::string fresh = *read("reference.nsi");
    ASSERT_NE(fresh, old);
    fs::remove(file("reference.nsi"));

    std::mt19937 random(20261220);
    const auto longest = static_cast<long long>(seconds * 1e6);
    int killed = 0, stale = 0;
    bool isOld = false;
    for (int round = 0; round < 30; ++round) {
        if (!isOld) write("script.nsi", old);
        ProcessOptions options;
        options.signalAfterMicros = std::uniform_int_distribution<long long>(0, longest)(random);
        options.signalToSend = endingSignals[round % 4];
        const ProcessResult result = run({"-nsconfig", "config.xml", "script.nsi"}, options);
        killed += result.signal == options.signalToSend;
        const std::string now = *read("script.nsi");
        isOld = now == old;
        ASSERT_TRUE(isOld || now == fresh) << "round " << round << ": the file is neither the old nor the new one";
        const int left = removeTemporaries(dir());
        // The native build's temporary file has no name until it takes the script's place;
        // the Windows one has, and a kill before the replacement leaves it.
        EXPECT_LE(left, GetParam().name == "native" ? 0 : 1) << "round " << round;
        stale += left;
        ASSERT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"})) << "round " << round;
    }
    EXPECT_GT(killed, 10);  // the kills fell mostly while it ran
    RecordProperty("killed", killed);
    RecordProperty("stale_temporaries", stale);
}

TEST_P(Faults, TwoRunsAtOnceEndWithOneCompleteResult) {
    const std::string script = largeScript(16u << 20);
    write("one.xml", versionConfig("1.0"));
    write("two.xml", versionConfig("2.0"));
    std::string results[2];
    const char* configs[2] = {"one.xml", "two.xml"};
    for (int i = 0; i < 2; ++i) {
        write("alone.nsi", script);
        run({"-nsconfig", configs[i], "alone.nsi"});
        results[i] = *read("alone.nsi");
    }
    fs::remove(file("alone.nsi"));
    for (int round = 0; round < 3; ++round) {
        write("script.nsi", script);
        std::thread first([&] { run({"-nsconfig", "one.xml", "script.nsi"}); });
        run({"-nsconfig", "two.xml", "script.nsi"});
        first.join();
        const std::string now = *read("script.nsi");
        EXPECT_TRUE(now == results[0] || now == results[1]) << "round " << round;
        EXPECT_EQ(entries(), (std::vector<std::string>{"one.xml", "script.nsi", "two.xml"}));
    }
}

TEST_P(Faults, MemoryTooSmallForTheDocumentLeavesTheScriptAlone) {
#ifdef INSTCONF_SANITIZE
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    if (GetParam().name != "native") GTEST_SKIP() << "Wine itself needs more address space than the limit allows";
    const std::string script = largeScript(1u << 20);
    write("config.xml", versionConfig(std::string(64u << 20, 'v')));
    write("script.nsi", script);
    ProcessOptions options;
    options.memoryLimit = 96ll << 20;  // the document's bytes alone take 64 MB, the value as text 128 MB
    EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("script.nsi"), script);
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"}));
}

TEST_P(Faults, ScriptMuchLargerThanTheMemoryIsFilled) {
#ifdef INSTCONF_SANITIZE
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    if (GetParam().name != "native") GTEST_SKIP() << "Wine itself needs more address space than the limit allows";
    const std::string script = largeScript(64u << 20);
    write("config.xml", versionConfig("3.2.1.0"));
    write("script.nsi", script);
    ProcessOptions options;
    options.memoryLimit = 16ll << 20;  // the script is read, filled and written in pieces
    EXPECT_EQ(run({"-nsconfig", "config.xml", "script.nsi"}, options).exitCode, 0);
    EXPECT_EQ(read("script.nsi"), replaceEvery(script, "PRODUCT_VERSION_VALUE", "3.2.1.0"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.xml", "script.nsi"}));
}

INSTANTIATE_TEST_SUITE_P(, Faults, ::testing::ValuesIn(binariesUnderTest()), binaryName);

}  // namespace
}  // namespace instconf::test
