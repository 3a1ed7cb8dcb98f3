/*
 * Sends raw DeviceIoControl requests to one of a device's handles, which are filed by handle type
 * in a map held by the path. addConnection fills that map; sendCommand later picks the entry the
 * command asks for, makes a synchronous call with a private copy of the command, and writes the
 * driver's answer back into that copy. Control code, buffers and sizes come from the command
 * itself, while the payload argument is only recorded in the result. A wrong command type or a
 * missing handle ends the call with a status before the driver is reached.
 */
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::generic_ioctl {

const std::string CommandPath::NAME = names::GENERIC_IOCTL;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : core::CommandPath(std::move(connection), NAME)
{
}

CommandPath::~CommandPath() = default;

void CommandPath::addConnection(core::Device& device, HandleType type, std::shared_ptr<core::Connection> connection)
{
    // The connection that creates the path also becomes its base connection. Later calls only add
    // or replace a map entry, so a second Scsi handle takes the place of the first.
    DRAVO_FUNCTION_TRACE();
    std::shared_ptr<core::CommandPath> existing = device.getCommandPath(NAME);
    auto path = std::dynamic_pointer_cast<CommandPath>(existing);
    if (!path) {
        // Whatever else was registered under this name cannot carry the handles.
        path = std::make_shared<CommandPath>(connection);
    }
    // Moving the pointer has to wait until here, because creating a new path above still needs it.
    path->connections[type] = std::move(connection);
    device.addCommandPath(path);
    device.setCommandSet(core::commandset::GENERIC_IOCTL, NAME);
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    // The type of *this selects the overload for this class, which carries the handle map as well
    // as the base state.
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    if (&other != this) {
        // The entries are shared pointers, so both paths use the same connections afterwards.
        connections = other.connections;
    }
    core::CommandPath::copyFrom(other);
}

bool CommandPath::test(const core::AttributeCollection&)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Test result: True";
    // No request is sent, so true does not tell whether any handle is present.
    return true;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection&)
{
    core::CommandResult result;
    core::Status status;
    const auto* generic = dynamic_cast<const commands::generic_ioctl::Command*>(&command);
    // Both checks are needed: the first compares the declared command set, the second gives access
    // to the control code and buffers.
    if (command.getCommandSet() != core::commandset::GENERIC_IOCTL || generic == nullptr) {
        DRAVO_LOG(error) << "A command that was not a Generic IOCTL command was sent.";
        result.setStatus(
            core::Status(43, "Unsupported Command. Only Generic IOCTL commands are supported by this command path."));
        return result;
    }
    result.setCommand(command);
    result.inputPayload = payload;
    // The command is sent as it is, but it learns the time limit and the bytes returned.
    std::unique_ptr<core::Command> copy = generic->clone();
    auto& working = static_cast<commands::generic_ioctl::Command&>(*copy);
    working.setTimeout(static_cast<std::uint32_t>(core::timeoutToSeconds(timeout)));
    DRAVO_LOG(debug) << "Preparing to send command: " << working.toString();

    std::shared_ptr<core::Connection> target;
    if (working.physicalHandle) {
        DRAVO_LOG(debug) << "This command is a physical handle command";
        auto it = connections.find(HandleType::Physical);
        if (it == connections.end()) {
            DRAVO_LOG(error) << "Could not find a physical handle to send this to";
            result.setStatus(core::statuses::noMatchingConnection());
            return result;
        }
        target = it->second;
    } else {
        DRAVO_LOG(debug) << "This command is a scsi handle command";
        auto it = connections.find(HandleType::Scsi);
        if (it == connections.end()) {
            DRAVO_LOG(warning) << "Could not find a scsi handle to send this to";
            result.setStatus(core::statuses::noMatchingConnection());
            return result;
        }
        target = it->second;
    }
    // The cast serves the log alone; a connection of another kind is still used and logs an empty
    // path.
    const auto* path = dynamic_cast<const connections::path::Connection*>(target.get());
    DRAVO_LOG(debug) << "Sending to: " << (path != nullptr ? path->getPath() : std::string());
    result.startTime = support::now();
    SetLastError(0);
    DRAVO_LOG(info) << "Calling DeviceIoControl (" << commands::generic_ioctl::getControlCodeName(working.controlCode)
                    << ")";
    DWORD returned = working.bytesReturned;
    BOOL ok = DeviceIoControl(support::handleOf(target.get()), working.controlCode, working.inputBuffer.data(),
                              working.inputBufferSize, working.outputBuffer.data(), working.outputBufferSize,
                              &returned, nullptr);
    // Read before stampEnd and the logging, since later system calls may overwrite the thread's
    // last error.
    DWORD error = GetLastError();
    support::stampEnd(result);
    if (ok) {
        DRAVO_LOG(debug) << "DeviceIoControl returned a non-zero value. (No OS Error)";
    } else {
        status = support::windowsError(error);
        DRAVO_LOG(error) << "DeviceIoControl returned 0 (OS Error): " << status.code << " = " << status.message;
    }
    // The count must be in the copy before the copy is logged and stored in the result.
    working.bytesReturned = returned;
    DRAVO_LOG(debug) << "Result of sending command: " << working.toString();
    result.setCommand(working);
    // The output buffer is handed over after a failed call too. After a successful one the status
    // still has its default value, and getResult decides what the caller finally receives.
    result.outputPayload = working.outputBuffer;
    result.setStatus(status);
    return working.getResult(result);
}

}  // namespace dravo::command_paths::generic_ioctl
