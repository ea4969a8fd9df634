/*
 * Runs substitutePlaceholders and queryConfigurationValue on inputs that mostly have one thing
 * wrong each, and checks which Fault comes back and how its reason starts. The first test prepares
 * the files, then forks a child that gives up root and runs every case. The child sends one line
 * per case through a pipe, and the parent matches the lines to the cases by their order. The
 * second test makes the write itself fail. Both end by reading the files, since a command that was
 * not done must leave them as they were.
 */
#include "instconf/commands/command_result.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"
#include "test_support.h"

namespace instconf {
namespace {

using Fault = CommandResult::Fault;

// The child sends these words through the pipe and the parent compares them as text. The switch
// has no default, so that a compiler can warn when a new Fault is not named here.
const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::none: return "none";
        case Fault::arguments: return "arguments";
        case Fault::document: return "document";
        case Fault::script: return "script";
        case Fault::refused: return "refused";
        case Fault::writeFailed: return "writeFailed";
        case Fault::memory: return "memory";
    }
    return "?";
}

// Each command's result says why it was not done: the document's fault, the script's, or
// the writer's refusal, in a few words. The calls take UTF-8 paths.
class CommandResultReasons : public test::TempDirTest {};

// The fill with every descriptor taken: the limit is the lowest free number.
template <typename Fill>
CommandResult withoutDescriptors(Fill fill, const char* config, const char* script) {
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    // dup takes the lowest free number, which is closed again at once. New descriptors must be
    // below the limit: with 0 to 4 open, dup gives 5, and a limit of 5 leaves no number to give
    // out. Those already open go on working, the pipe for the results among them.
    const int lowest = dup(0);
    close(lowest);
    struct rlimit none = limit;
    // Only the soft limit is lowered. The hard limit stays, so a process without root may raise
    // the soft one again afterwards.
    none.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &none);
    CommandResult result = fill(config, script);
    setrlimit(RLIMIT_NOFILE, &limit);
    return result;
}

TEST_F(CommandResultReasons, SayWhyACommandWasNotDone) {
    const std::string version = "<installer><component cid=\"com.installer.appconfigures\">"
                                "<item name=\"ns_app_version\" value=\"3.2.1.0\"/></component></installer>";
    write("config.xml", version);
    write("broken.xml", "<installer>\n  <component>");
    write("other.xml", "<configuration/>");
    write("setup.nsi", "v=PRODUCT_VERSION_VALUE\n");
    write("locked.nsi", "v=PRODUCT_VERSION_VALUE\n");
    write("locked.txt", "old");
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    // The umask can take permissions away when a file is made, so they are set again here. The
    // child runs as another user and must be allowed to write both; the pipe is then refused for
    // what it is and not for its permissions.
    for (const char* name : {"pipe", "setup.nsi"}) ASSERT_EQ(chmod(file(name).c_str(), 0666), 0);
    ASSERT_EQ(chmod(file("locked.nsi").c_str(), 0444), 0);
    ASSERT_EQ(chmod(file("locked.txt").c_str(), 0444), 0);
    // The child also has to create new.txt in this folder.
    ASSERT_EQ(chmod(dir().c_str(), 0777), 0);  // only a file's own permission stops a write
    const auto at = [this](const char* name) { return file(name).string(); };
    const auto fill = [&](const char* config, const char* script) {
        return substitutePlaceholders(at(config), at(script));
    };
    const auto query = [&](const char* config, const char* name, const char* output) {
        return queryConfigurationValue(at(config), name, at(output));
    };
    // 300 characters are more than the 255 that common file systems allow in one name. The same
    // name gives a different fault by its role: document, script, or refused for an output.
    const std::string longName(300, 'n');
    const char* const tooLong = longName.c_str();
    const struct {
        const char* what;
        // Runs only later, in the child. The lambdas hold references to the locals above, which
        // the child has as its own copies after fork.
        std::function<CommandResult()> run;
        Fault fault;
        // Only the start is compared, because what follows can be the words of the XML parser. An
        // empty string would match any reason, so a separate check below asks that the reason be
        // empty exactly when there is no fault.
        std::string reason;  // what the reason starts with
    } cases[] = {
        {"a fill", [&] { return fill("config.xml", "setup.nsi"); }, Fault::none, ""},
        {"a query into a new file", [&] { return query("config.xml", "ns_app_version", "new.txt"); }, Fault::none, ""},
        {"a missing document", [&] { return fill("missing.xml", "setup.nsi"); }, Fault::document,
         "the document cannot be read: No such file or directory"},
        {"a missing document, queried", [&] { return query("missing.xml", "ns_app_version", "out.txt"); },
         Fault::document, "the document cannot be read: No such file or directory"},
        {"no descriptor left for the document", [&] { return withoutDescriptors(fill, "config.xml", "setup.nsi"); },
         Fault::document, "the document cannot be read: Too many open files"},
        {"a document's name too long", [&] { return fill(tooLong, "setup.nsi"); }, Fault::document,
         "the document cannot be read: File name too long"},
        {"a broken document", [&] { return fill("broken.xml", "setup.nsi"); }, Fault::document,
         "the document is not well-formed XML at line 2, column 13: "},
        {"a broken document, queried", [&] { return query("broken.xml", "ns_app_version", "out.txt"); },
         Fault::document, "the document is not well-formed XML at line 2, column 13: "},
        {"a document of something else", [&] { return fill("other.xml", "setup.nsi"); }, Fault::document,
         "the document's top-level element is \"configuration\", not \"installer\""},
        {"a missing script", [&] { return fill("config.xml", "missing.nsi"); }, Fault::script,
         "the script cannot be read: No such file or directory"},
        {"a script's name too long", [&] { return fill("config.xml", tooLong); }, Fault::script,
         "the script cannot be read: File name too long"},
        {"an output's name too long", [&] { return query("config.xml", "ns_app_version", tooLong); },
         Fault::refused, "File name too long"},
        {"a pipe as the script", [&] { return fill("config.xml", "pipe"); }, Fault::refused,
         "it is a pipe or a device, not a regular file"},
        {"a pipe without a reader as the output", [&] { return query("config.xml", "ns_app_version", "pipe"); },
         Fault::refused, "No such device or address"},
        {"a read-only script", [&] { return fill("config.xml", "locked.nsi"); }, Fault::refused,
         "Permission denied"},
        {"a read-only output", [&] { return query("config.xml", "ns_app_version", "locked.txt"); },
         Fault::refused, "Permission denied"},
        {"an output in a missing folder", [&] { return query("config.xml", "ns_app_version", "missing/out.txt"); },
         Fault::refused, "it, or its folder, does not exist"},
        {"an empty setting name", [&] { return query("config.xml", "", "out.txt"); }, Fault::arguments,
         "the setting's name is empty"},
    };

    // As a user without root (nobody, when the tests run as root), for whom a read-only file
    // stays read-only; each result comes back as a line of its fault and its reason.
    int results[2];
    // Has to come before fork, so that both processes hold the two ends.
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. _exit leaves without running the test program's exit handlers or flushing
        // output buffers copied from the parent.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        for (const auto& c : cases) {
            const CommandResult result = c.run();
            // A tab parts the fault from the reason and a line end closes the case. A reason with
            // a line end in it would shift every case after it.
            const std::string line = std::string(faultName(result.fault)) + "\t" + result.reason + "\n";
            if (::write(results[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
        }
        _exit(0);
    }
    // While the parent holds a writing end itself, read never reports the end of the data, and the
    // loop below would wait forever.
    close(results[1]);
    std::string lines;
    char buffer[4096];
    // Everything is read before waitpid. The other way round, a child with more to say than the
    // pipe holds would block on its write while the parent waited for it to exit.
    for (ssize_t count; (count = ::read(results[0], buffer, sizeof buffer)) > 0;) {
        lines.append(buffer, static_cast<std::size_t>(count));
    }
    close(results[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here too, before its lines, which may be incomplete, are
    // compared.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "2: could not become another user";

    std::size_t start = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t end = lines.find('\n', start);
        // Stops the test when there are fewer lines than cases; going on would compare the wrong
        // text.
        ASSERT_NE(end, std::string::npos);
        const std::string line = lines.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        EXPECT_EQ(line.substr(0, tab), faultName(c.fault));
        const std::string reason = line.substr(tab + 1);
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
        EXPECT_EQ(reason.empty(), c.fault == Fault::none) << reason;
    }
    // The first case filled this script, and the later cases that name it failed over their
    // document, so its one placeholder is replaced once and stays so. The query writes the value
    // alone, without a line end.
    EXPECT_EQ(read("setup.nsi"), "v=3.2.1.0\n");
    EXPECT_EQ(read("new.txt"), "3.2.1.0");
    EXPECT_EQ(read("locked.nsi"), "v=PRODUCT_VERSION_VALUE\n");
    EXPECT_EQ(read("locked.txt"), "old");
}

// A writer that fails part-way says so, and what it found: a file-size limit refuses the
// new content of a file that the caller may write.
TEST_F(CommandResultReasons, AWriteThatFailsIsNotDone) {
    write("config.xml", "<installer><component cid=\"com.installer.appconfigures\">"
                        "<item name=\"ns_app_version\" value=\"3.2.1.0\"/></component></installer>");
    write("setup.nsi", "v=PRODUCT_VERSION_VALUE\n");
    write("out.txt", "old");
    for (const char* name : {"setup.nsi", "out.txt"}) {
        SCOPED_TRACE(name);
        // Fault and reason are joined into one bool, the result that the callback hands back; the
        // expectation itself stands outside it.
        const bool notDoneForTheWrite = runWhereWritingFails(name, [&] {
            const CommandResult result =
                std::string(name) == "setup.nsi"
                    ? substitutePlaceholders(file("config.xml").string(), file(name).string())
                    : queryConfigurationValue(file("config.xml").string(), "ns_app_version", file(name).string());
            return result.fault == Fault::writeFailed && !result.reason.empty();
        });
        EXPECT_TRUE(notDoneForTheWrite);
    }
    // A write that fails must not leave a file empty or half written: both still hold their old
    // content in full.
    EXPECT_EQ(read("setup.nsi"), "v=PRODUCT_VERSION_VALUE\n");
    EXPECT_EQ(read("out.txt"), "old");
}

}  // namespace
}  // namespace instconf
