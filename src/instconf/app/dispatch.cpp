/*
 * Compares the first argument with a fixed table of words and hands the whole list to the function
 * found. The match is exact, so "-NSCONFIG" finds null and the dispatch returns false.
 */
#include "instconf/app/dispatch.h"

#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"

namespace instconf {
namespace {

struct CommandEntry {
    const char16_t* word;
    Command run;
};

const CommandEntry commands[] = {
    {u"-nsconfig", &substitutePlaceholders},
    {u"-getconfigure", &queryConfigurationValue},
};

}  // namespace

Command findCommand(const WideString& word) {
    for (const CommandEntry& entry : commands) {
        if (word == entry.word) return entry.run;
    }
    return nullptr;
}

bool dispatchCommand(const ArgumentList& arguments) {
    // Tested first, because front() needs an element.
    if (arguments.empty()) return false;
    const Command command = findCommand(arguments.front());
    return command != nullptr && command(arguments);
}

}  // namespace instconf
