/*
 * Holds the copy steps of the command base classes: each level's copyFrom copies its own fields
 * and then hands over to the level above.
 */
#include "dravo/core/device/Command.h"

#include "dravo/core/Logging.h"

namespace dravo::core {

Command::Command(std::string commandSet, std::string name)
    : commandSet(std::move(commandSet)), name(std::move(name))
{
}

Command::~Command() = default;

void Command::copyFrom(const Command& other)
{
    DRAVO_FUNCTION_TRACE();
    if (&other == this) {
        return;
    }
    commandSet = other.commandSet;
    name = other.name;
}

QueueableCommand::QueueableCommand(std::string commandSet, std::string name)
    : Command(std::move(commandSet), std::move(name))
{
}

QueueableCommand::~QueueableCommand() = default;

void QueueableCommand::copyFrom(const QueueableCommand& other)
{
    DRAVO_FUNCTION_TRACE();
    if (&other != this) {
        // Every field, the data buffer shared rather than copied.
        asyncCompletion = other.asyncCompletion;
    }
    // Also reached on a self-copy; the base makes its own identity check and returns.
    Command::copyFrom(other);
}

}  // namespace dravo::core
