/*
 * Builds the words that go in front of a program's command line; both strace wrappers extend the
 * env prefix that turns the leak check off.
 */
#include "strace.h"

#include <cstdlib>

namespace instconf::test {

std::vector<std::string> withoutLeakCheck() {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Added last, so it overrides an earlier detect_leaks while the caller's other options stay.
    return {"env", "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"};
}

std::vector<std::string> straceAt(const std::string& call, const std::string& injection) {
    std::vector<std::string> wrapper = withoutLeakCheck();
    wrapper.insert(wrapper.end(),
                   {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + call + ":" + injection});
    return wrapper;
}

std::vector<std::string> stoppedAfter(const std::string& call, int when, const std::string& swap,
                                      const std::string& path) {
    std::vector<std::string> wrapper = withoutLeakCheck();
    // The second sh becomes $0, so "$@" starts at strace and $run is strace's pid; pgrep -P then
    // finds the program as its child. After about 30 s (3000 sleeps of 0.01) swap runs even if no
    // stop was logged.
    wrapper.insert(wrapper.end(), {
        "sh", "-c",
        "\"$@\" & run=$!; "
        "for i in $(seq 3000); do grep -q 'stopped by SIGSTOP' trace.log 2>/dev/null && break; sleep 0.01; done; " +
            swap + "; kill -CONT $(pgrep -P $run); wait $run; echo \"status $?\"; rm -f trace.log",
        "sh", "strace", "-qq", "-o", "trace.log", "-e", "trace=" + call,
        "-e", "inject=" + call + ":signal=SIGSTOP:when=" + std::to_string(when)});
    if (!path.empty()) wrapper.insert(wrapper.end(), {"-P", path});
    return wrapper;
}

}  // namespace instconf::test
