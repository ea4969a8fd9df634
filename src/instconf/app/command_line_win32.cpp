/*
 * Converts between a Windows command line and its arguments: the system's own parser does the
 * splitting, and the quoting is its inverse for one argument.
 */
#include "instconf/app/command_line_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "instconf/support/wide_win32.h"

namespace instconf {
namespace {

// The pointer array and the strings it points to are one block, so a single call releases both.
struct LocalFreeDeleter {
    void operator()(LPWSTR* array) const { LocalFree(array); }
};

}  // namespace

ArgumentList argumentsFromCommandLine(const WideString& commandLine) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> split(CommandLineToArgvW(asWide(commandLine), &count));
    ArgumentList arguments;
    if (!split) return arguments;
    // Element 0 is the program path.
    for (int i = 1; i < count; ++i) arguments.push_back(fromWide(split.get()[i]));
    return arguments;
}

void appendQuotedArgument(std::wstring& line, const WideString& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == WideString::npos) {
        line += asWide(argument);
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: a\"b gets 2 * 1 + 1 = 3 of them before
        // its quote, a\b keeps its one.
        line.append(unit == u'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += static_cast<wchar_t>(unit);
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace instconf
