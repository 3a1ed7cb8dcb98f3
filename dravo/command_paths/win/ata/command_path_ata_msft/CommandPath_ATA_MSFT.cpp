/*
 * Sends ATA commands through the Windows ATA pass-through IOCTL, with the data in a separate
 * buffer that the request points to. sendCommand adjusts a clone of the command, builds the
 * request from it, and reads the drive's registers back from the same structure. stickyAbortFlag
 * links one call to the next: a drive error sets it, a success clears it, and a PIO command that
 * finds it set may first send a CheckPowerMode through the same method.
 */
#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/win/kernel.h"
#include "platform/win/storage.h"

namespace dravo::command_paths::ata::msft {

namespace {

// The first two flags go with each command, and the rest follow the command's fields. A 48-bit DMA
// read gives 0x01 | 0x20 | 0x02 | 0x08 | 0x10 = 0x3B.
USHORT ataFlags(const commands::ata::Command& command)
{
    USHORT flags = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_NO_MULTIPLE;
    if (command.dataIn) flags |= ATA_FLAGS_DATA_IN;
    if (command.dataOut) flags |= ATA_FLAGS_DATA_OUT;
    if (command.extended) flags |= ATA_FLAGS_48BIT_COMMAND;
    if (command.dma) flags |= ATA_FLAGS_USE_DMA;
    return flags;
}

}  // namespace

const std::string CommandPath::NAME = names::ATA_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : common::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

// The flag goes along with the base state, so a clone made after a failed command still knows that
// an abort may have to be cleared.
void CommandPath::copyFrom(const CommandPath& other)
{
    core::CommandPath::copyFrom(other);
    stickyAbortFlag = other.stickyAbortFlag;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    core::Status status;
    const auto* ata = dynamic_cast<const commands::ata::Command*>(&command);
    if (command.getCommandSet() != core::commandset::ATA || ata == nullptr) {
        DRAVO_LOG(error) << "A non-ATA command was sent: " << command.toString();
        result.setStatus(core::Status(21, "Unsupported command. Only ATA commands are supported by this CommandPath."));
        return result;
    }
    const std::uint32_t sector = support::sectorSize(deviceAttributes);
    std::unique_ptr<core::Command> copy = ata->clone();
    auto& working = static_cast<commands::ata::Command&>(*copy);
    // A command without data goes out as a one-block read unless the caller opts out. This has to
    // happen before the flags, length and task files are taken from the working copy.
    if (working.dataNone && !working.ignoreDriverLimitations) {
        working.dataIn = true;
        working.dataNone = false;
        working.transferBlocks = 1;
    }
    DRAVO_LOG(debug) << "Sending command: " << working.toString();
    result.setCommand(working);
    result.inputPayload = payload;

    // Empty when the product exceeds 32 bits: 8388608 blocks of 512 bytes would be 2^32.
    auto transfer = support::transferBytes(working.transferBlocks, sector);
    if (!transfer) {
        DRAVO_LOG(error) << "The transfer of " << working.transferBlocks << " blocks does not fit 32 bits.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    core::Payload buffer = support::transferBuffer(payload, *transfer);

    ATA_PASS_THROUGH_DIRECT request{};
    request.Length = sizeof(ATA_PASS_THROUGH_DIRECT);
    request.AtaFlags = ataFlags(working);
    request.DataTransferLength = *transfer;
    request.TimeOutValue = static_cast<ULONG>(core::timeoutToSeconds(timeout));
    // The request holds a bare pointer, so buffer must outlive the DeviceIoControl call. The same
    // buffer later becomes the output payload, for writes too.
    request.DataBuffer = buffer.data();
    std::memcpy(request.PreviousTaskFile, &working.previousTaskFile, sizeof request.PreviousTaskFile);
    std::memcpy(request.CurrentTaskFile, &working.currentTaskFile, sizeof request.CurrentTaskFile);

    const std::string& name = working.getName();
    if (!working.dma && stickyAbortFlag && working.clearPriorStickyAbort) {
        // Cleared before the nested call, so that the CheckPowerMode does not find the flag set
        // and send another one in turn.
        stickyAbortFlag = false;
        DRAVO_LOG(debug) << "About to send PIO command (" << name << ") and the drive previously aborted a command";
        DRAVO_LOG(debug) << "Sending a CheckPowerMode command before sending the " << name
                         << " to ensure the abort is cleared.";
        // The nested result is dropped and the original command goes out either way. If the check
        // itself ends in a drive error, it sets the flag again. The outer request lives in locals,
        // so the nested call leaves it intact.
        sendCommand(commands::ata::CheckPowerMode(), core::Payload(), deviceAttributes);
        DRAVO_LOG(debug) << "Finished sending Check Power Mode, sticky bits are cleared";
        DRAVO_LOG(debug) << "Back to sending " << name;
    }

    // Taken after the nested command, so that its time is not charged to this one.
    result.startTime = support::now();
    // Clears an error left by an earlier call, so that the code read after a failure belongs to
    // this request.
    SetLastError(0);
    DWORD returned = 0;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_ATA_PASS_THROUGH_DIRECT, &request, sizeof request,
                         &request, sizeof request, &returned, nullptr)) {
        // An IOCTL failure brings no registers to judge, so this exit leaves stickyAbortFlag
        // alone.
        result.setStatus(support::ioctlFailed(GetLastError()));
        result.outputPayload = core::Payload();
        return result;
    }
    support::stampEnd(result);
    // A device that stopped the transfer early leaves the rest of the buffer as it was sent;
    // only what the driver says arrived is the answer.
    result.outputPayload =
        request.DataTransferLength < *transfer ? core::Payload(buffer.data(), request.DataTransferLength) : buffer;
    protocol_results::ata::ProtocolResult protocolResult;
    // The driver has overwritten the request's task file with the registers the drive returned, so
    // this is the answer and no longer the command.
    std::memcpy(&protocolResult.currentTaskFile, request.CurrentTaskFile, sizeof request.CurrentTaskFile);
    // The previous task file holds the high-order register bytes, which have meaning for 48-bit
    // commands; otherwise that part of the result stays as constructed.
    if (working.extended) {
        std::memcpy(&protocolResult.previousTaskFile, request.PreviousTaskFile, sizeof request.PreviousTaskFile);
    }
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();

    status = protocolResult.checkErrorResult();
    if (!(status == core::statuses::success())) {
        DRAVO_LOG(debug) << "This command (" << name << ") failed, setting flag for sticky aborts.";
        // Set after a DMA failure as well, although only a PIO command acts on it: a failed DMA
        // read followed by a PIO command with clearPriorStickyAbort leads to a CheckPowerMode in
        // between.
        stickyAbortFlag = true;
    } else {
        if (stickyAbortFlag) {
            DRAVO_LOG(debug) << "Command " << name << " passed, clearing sticky abort flag";
            stickyAbortFlag = false;
        }
        DRAVO_LOG(debug) << "Task file did not report an error";
    }
    result.setStatus(status);
    return result;
}

}  // namespace dravo::command_paths::ata::msft
