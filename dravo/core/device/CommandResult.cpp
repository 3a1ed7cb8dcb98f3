/*
 * Fills and copies the record of one command exchange. Owned polymorphic parts are duplicated
 * through their clone methods, while moves just transfer the pointers. The destructor and the
 * moves are defined here because unique_ptr needs complete types, which the header only
 * forward-declares.
 */
#include "dravo/core/device/CommandResult.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/Command.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::core {

CommandResult::CommandResult() = default;

// Starts from the defaults and leaves the copying to the assignment, so a new field has to be
// added there to be copied at all.
CommandResult::CommandResult(const CommandResult& other) : CommandResult()
{
    *this = other;
}

CommandResult::CommandResult(CommandResult&& other) noexcept = default;
CommandResult& CommandResult::operator=(CommandResult&& other) noexcept = default;
CommandResult::~CommandResult() = default;

CommandResult& CommandResult::operator=(const CommandResult& other)
{
    if (&other == this) {
        return *this;
    }
    // Clone before anything of this result is released, so that a failing clone leaves
    // the target as it was.
    std::unique_ptr<Command> newCommand = other.command ? other.command->clone() : nullptr;
    std::unique_ptr<ProtocolResult> newProtocolResult =
        other.protocolResult ? other.protocolResult->clone() : nullptr;
    std::unique_ptr<CommandPath> newPath = other.commandPath ? other.commandPath->clone() : nullptr;

    command = std::move(newCommand);
    status = other.status;
    inputPayload = other.inputPayload;
    outputPayload = other.outputPayload;
    protocolResult = std::move(newProtocolResult);
    duration = other.duration;
    endTime = other.endTime;
    startTime = other.startTime;
    commandPath = std::move(newPath);
    quietToXml = other.quietToXml;
    return *this;
}

void CommandResult::setStatus(const Status& newStatus)
{
    status.set(newStatus.category, newStatus.code, newStatus.getMessage());
}

void CommandResult::setCommand(const Command& sent)
{
    // The clone is made before the old command is released, so passing this result's own command
    // works.
    command = sent.clone();
}

void CommandResult::setProtocolResult(const ProtocolResult& result)
{
    protocolResult = result.clone();
}

}  // namespace dravo::core
