#include "instconf/app/dispatch.h"

#include "instconf/app/argument_list.h"
#include "instconf/commands/not_done.h"
#include "instconf/commands/query_configuration_value.h"
#include "instconf/commands/substitute_placeholders.h"

namespace instconf {
namespace {

// A command takes the whole argument list after the program's path, its own word first,
// and checks its arguments itself.
using Command = CommandResult (*)(const ArgumentList& arguments);

struct CommandEntry {
    const char16_t* word;
    Command run;
};

const CommandEntry commands[] = {
    {u"-nsconfig", &substitutePlaceholders},
    {u"-getconfigure", &queryConfigurationValue},
};

Command findCommand(const WideString& word) {
    for (const CommandEntry& entry : commands) {
        if (word == entry.word) return entry.run;
    }
    return nullptr;
}

}  // namespace

CommandResult dispatchCommand(const ArgumentList& arguments) {
    const Command command = arguments.empty() ? nullptr : findCommand(arguments.front());
    if (command != nullptr) return command(arguments);
    return withoutExceptions(
        [] { return notDone(CommandResult::Fault::arguments, "no command word: -nsconfig or -getconfigure"); });
}

}  // namespace instconf
