/*
 * Turns an ATA command into a SCSI command, lets an inner SCSI path on the same connection carry
 * it, and builds the ATA result from the sense data that comes back. The checks in sendCommand run
 * in a fixed order: command type, conversion, inner status, protocol result, sense size, then
 * descriptor header. Each failure ends the call with its own status, so the register bytes are
 * read only once their presence is proven.
 */
#include "dravo/command_paths/win/ata/command_path_ata_scsi_msft/CommandPath_ATA_SCSI_MSFT.h"

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"

namespace dravo::command_paths::ata::scsi_msft {

namespace {

// The ATA Status Return descriptor, as the first descriptor of descriptor-format sense data.
constexpr std::uint32_t ADDITIONAL_LENGTH = 7;
// Counts the bytes after byte 7: the descriptor's two header bytes plus its 0x0C bytes of content,
// 2 + 12 = 14.
constexpr std::uint8_t MINIMUM_ADDITIONAL_LENGTH = 14;
constexpr std::uint32_t DESCRIPTOR = 8;
constexpr std::uint8_t STATUS_RETURN_CODE = 0x09;
constexpr std::uint8_t STATUS_RETURN_LENGTH = 0x0C;
// Eight header bytes plus the 14-byte descriptor, so the last byte read below, index 21, is just
// inside.
constexpr std::uint32_t SENSE_NEEDED = 22;

}  // namespace

const std::string CommandPath::NAME = names::ATA_SCSI_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : common::CommandPath(connection, NAME), scsiPath(std::make_unique<scsi::msft::CommandPath>(connection))
{
}

CommandPath::~CommandPath() = default;

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    // The constructor gives the copy an inner SCSI path of its own on the shared connection. Only
    // the base state needs copying, because the inner timeout is set again on each send.
    auto copy = std::make_unique<CommandPath>(connection);
    copy->core::CommandPath::copyFrom(*this);
    return copy;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* ata = dynamic_cast<const commands::ata::Command*>(&command);
    // The command set and the C++ type are checked separately, since a matching set alone does not
    // make the pointer usable.
    if (command.getCommandSet() != core::commandset::ATA || ata == nullptr) {
        DRAVO_LOG(error) << "A non-ATA command was sent.";
        result.setStatus(core::Status(21, "Unsupported command. Only ATA commands are supported by this CommandPath."));
        return result;
    }
    std::unique_ptr<commands::scsi::Command> wrapped = commands::scsi::Command::createFromATA(*ata);
    if (!wrapped) {
        DRAVO_LOG(error) << "Unable to convert ATA command into a SCSI command";
        result.setStatus(core::Status(27, "Unable to convert ATA command into an ATA-SCSI command."));
        return result;
    }
    // The inner path keeps its own timeout, so it is refreshed here; a change made to this path
    // takes effect with the next command.
    scsiPath->setTimeoutSeconds(static_cast<std::uint32_t>(core::timeoutToSeconds(timeout)));
    core::CommandResult inner = scsiPath->sendCommand(*wrapped, payload, deviceAttributes);

    // The result names the caller's ATA command, not the SCSI wrapper, while data and times come
    // from the inner transfer.
    result.setCommand(command);
    result.inputPayload = payload;
    result.outputPayload = inner.outputPayload;
    result.startTime = inner.startTime;
    result.endTime = inner.endTime;
    result.duration = inner.duration;
    // An inner status of category 1 is handed on unchanged and the sense data is not looked at.
    // Other categories fall through to the registers.
    if (inner.status.category == 1) {
        result.setStatus(inner.status);
        return result;
    }

    // Whatever the SCSI layer concluded, the drive's own verdict is in the returned registers.
    const auto* scsiResult = dynamic_cast<const protocol_results::scsi::ProtocolResult*>(inner.protocolResult.get());
    if (scsiResult == nullptr) {
        DRAVO_LOG(error) << "No protocol result returned by " << scsiPath->getName();
        result.setStatus(core::Status(18, "No protocol result available from the SCSI transfer."));
        return result;
    }
    const core::Payload& sense = scsiResult->sense;
    if (sense.size() == 0) {
        DRAVO_LOG(error) << "No sense data available to check";
        result.setStatus(core::Status(17, "No sense data available when attempting to get returned task file."));
        return result;
    }
    // The size test comes first because it guards the read of byte 7. Eighteen bytes of sense fail
    // on size; 32 bytes with a 10 in byte 7 fail on the length.
    if (sense.size() < SENSE_NEEDED || sense.data()[ADDITIONAL_LENGTH] < MINIMUM_ADDITIONAL_LENGTH) {
        DRAVO_LOG(error) << "Not enough sense data for ata return descriptor";
        result.setStatus(core::Status(
            16, "Not enough sense data for ATA return descriptor when attempting to get returned task file."));
        return result;
    }
    const std::uint8_t* s = sense.data();
    // Only the first descriptor is examined, so a status return placed behind another descriptor
    // counts as absent.
    if (s[DESCRIPTOR] != STATUS_RETURN_CODE || s[DESCRIPTOR + 1] != STATUS_RETURN_LENGTH) {
        DRAVO_LOG(error) << "No ata return descriptor available";
        result.setStatus(
            core::Status(15, "No ATA return descriptor found when attempting to get returned task file."));
        return result;
    }
    protocol_results::ata::ProtocolResult registers;
    // On return the features slot holds the error register and the command slot holds the status
    // register, as ATA shares these positions.
    registers.currentTaskFile.features = s[11];
    registers.currentTaskFile.sectorCount = s[13];
    registers.currentTaskFile.lbaLow = s[15];
    registers.currentTaskFile.lbaMid = s[17];
    registers.currentTaskFile.lbaHigh = s[19];
    registers.currentTaskFile.device = s[20];
    registers.currentTaskFile.command = s[21];
    // Bit 0 marks a 48-bit command, whose upper register halves sit in the even bytes. With s[12]
    // = 0x01 and s[13] = 0x00 the sector count is 0x0100, or 256. Without the bit those bytes are
    // ignored.
    if ((s[10] & 0x01) != 0) {
        registers.previousTaskFile.sectorCount = s[12];
        registers.previousTaskFile.lbaLow = s[14];
        registers.previousTaskFile.lbaMid = s[16];
        registers.previousTaskFile.lbaHigh = s[18];
    }
    result.setProtocolResult(registers);
    DRAVO_LOG(debug) << registers.toString();
    // The final status comes from the registers alone; the inner status is dropped at this point.
    result.setStatus(registers.checkErrorResult());
    return result;
}

}  // namespace dravo::command_paths::ata::scsi_msft
