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

CommandResult dispatchCommand(const ArgumentList& arguments) {
    const Command command = arguments.empty() ? nullptr : findCommand(arguments.front());
    if (command == nullptr) return notDone(CommandResult::Fault::arguments, "no command word: -nsconfig or -getconfigure");
    return command(arguments);
}

}  // namespace instconf
