/*
 * Carries an ATA command to a drive behind an LSI adapter in one contiguous block: header fields,
 * the outgoing FIS, room for the returned FIS, then the data. sendCommand works on a copy of the
 * command, adapts it to the adapter, sizes and fills the block, and hands it to the library, which
 * answers in the same memory. The returned registers and the library's code are then merged into
 * one status, and data is handed back when that status is success.
 */
#include "dravo/command_paths/common/ata/command_path_ata_lsi/CommandPath_ATA_LSI.h"
#include "dravo/core/StatusCategories.h"

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/ata/SataFis.h"
#include "dravo/command_paths/common/lsi/LsiPathSupport.h"
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"

namespace dravo::command_paths::ata::lsi {

namespace {

namespace adapter = connections::common::lsi;
namespace lsi = support::lsi;

constexpr std::uint8_t DOWNLOAD_MICROCODE = 0x92;

std::uint32_t protocolOf(const commands::ata::Command& command)
{
    // Data-out wins if both direction flags are set, matching the order used for the block's
    // direction byte. The DMA step keeps the low digit, which holds the direction, and replaces
    // the high one.
    std::uint32_t protocol = command.dataOut  ? block::PROTOCOL_DATA_OUT
                             : command.dataIn ? block::PROTOCOL_DATA_IN
                                              : block::PROTOCOL_NON_DATA;
    // 11h, 12h, 14h become 21h, 22h, 24h.
    return command.dma ? (protocol & 0x0Fu) | 0x20u : protocol;
}

}  // namespace

const std::string CommandPath::NAME = names::ATA_LSI;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : common::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    // The clone shares this path's connection rather than opening another; copyFrom then brings
    // over the base class's state.
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    core::CommandPath::copyFrom(other);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    const auto* ata = dynamic_cast<const commands::ata::Command*>(&command);
    // Both checks are needed: the command set alone does not prove the object's type, and the task
    // files are read through the ATA type below.
    if (command.getCommandSet() != core::commandset::ATA || ata == nullptr) {
        DRAVO_LOG(error) << "A non-ATA command was sent: " << command.toString();
        result.setStatus(core::Status(21, "Unsupported command. Only ATA commands are supported by this CommandPath."));
        return result;
    }
    const std::uint32_t sector = support::sectorSize(deviceAttributes);
    std::unique_ptr<core::Command> copy = ata->clone();
    auto& sent = static_cast<commands::ata::Command&>(*copy);
    // The adapter carries no non-data protocol for every command; a one-block read it does.
    if (!sent.ignoreDriverLimitations && sent.dataNone) {
        sent.dataIn = true;
        sent.dataNone = false;
        sent.dma = true;
        sent.transferBlocks = 1;
    }
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto length = support::transferBytes(sent.transferBlocks, sector);
    // The second test keeps DATA + dataLength from wrapping in 32 bits, which would allocate a
    // tiny block for a huge transfer. With a 60-byte header the largest length accepted is
    // 0xFFFFFFC3.
    if (!length || *length > 0xFFFFFFFFu - block::DATA) {
        DRAVO_LOG(error) << "The transfer of " << sent.transferBlocks << " blocks does not fit one library request.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    const std::uint32_t dataLength = *length;
    // The result records the command as it was sent, so a rewritten non-data command shows up
    // there as a one-block read.
    result.setCommand(sent);
    result.inputPayload = payload;
    // Other data-out commands may be cut or zero-padded by copyDataOut, but a firmware segment of
    // the wrong length is refused before the library is called.
    if (sent.dataOut && sent.currentTaskFile.command == DOWNLOAD_MICROCODE &&
        !support::firmwareChunkFits(payload, dataLength)) {
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }

    core::Payload buffer(block::DATA + dataLength);
    // The block has one byte for the device, so the low byte goes here; sendPassThrough puts the
    // full 16-bit id in the request itself.
    buffer.data()[block::DEVICE] = static_cast<std::uint8_t>(lsi::deviceIdOf(deviceAttributes) & 0xFFu);
    buffer.data()[block::DIRECTION] = sent.dataOut ? 1 : sent.dataIn ? 2 : 0;
    lsi::put16(buffer, block::TIMEOUT, static_cast<std::uint16_t>(core::timeoutToSeconds(timeout)));
    lsi::put32(buffer, block::PROTOCOL, protocolOf(sent));
    support::ata::fillRegisterHostToDevice(buffer.data() + block::H2D_FIS, sent);
    lsi::put32(buffer, block::RESPONSE_LENGTH, block::FIS_SIZE);
    lsi::put32(buffer, block::DATA_LENGTH, dataLength);
    if (sent.dataOut) {
        lsi::copyDataOut(payload, buffer, block::DATA, dataLength);
    }

    result.startTime = support::now();
    const std::int32_t code =
        lsi::sendPassThrough(lsi::entryPointOf(connection.get()), adapter::SL_ATA_PASSTHRU, deviceAttributes, buffer);
    support::stampEnd(result);

    const protocol_results::ata::ProtocolResult protocolResult =
        support::ata::readRegisterDeviceToHost(buffer.data() + block::D2H_FIS, sent.extended);
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();

    // A library that failed the request does not vouch for the response it left in the block:
    // its registers may be the adapter's, not the drive's answer, so an error bit there is no
    // verdict of the drive (a segment that completed an image may have run all the same). The
    // registers stay in the protocol result for the log.
    core::Status status = protocolResult.checkErrorResult();
    // The library's code replaces whatever the registers said, even a clean completion, and so
    // also keeps the data from being returned.
    if (code != 0) {
        status = core::Status(core::categories::LSI_RETURN_CODE, code, "LSI failure reported.");
        DRAVO_LOG(error) << "LSI failure reported: " << code;
    }
    if (status == core::statuses::success() && sent.dataIn) {
        // The field was filled with the requested length before the call, so a library that leaves
        // it untouched yields the whole data area, and one that writes a smaller count shortens
        // the output.
        const std::uint32_t returned = lsi::reportedLength(buffer, block::DATA_LENGTH, dataLength);
        result.outputPayload = core::Payload(buffer.data() + block::DATA, returned);
    }
    result.setStatus(status);
    return result;
}

}  // namespace dravo::command_paths::ata::lsi
