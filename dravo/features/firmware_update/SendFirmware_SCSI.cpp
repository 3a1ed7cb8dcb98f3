/*
 * Sends a firmware image to a SCSI drive as a series of WRITE BUFFER commands. A send first passes
 * the precondition and image checks, then walks the image from offset 0 in pieces, each cut out by
 * imageChunk and sent by makeWriteBufferCommand, and stops at the first piece that fails. There is
 * no commit step after the loop, since the drive starts the image with the last piece. The outcome
 * is the returned status plus lastAnswerLost, which marks a failure after which the new image may
 * be running anyway.
 */
#include "dravo/features/firmware_update/SendFirmware_SCSI.h"

#include <algorithm>

#include "dravo/commands/scsi/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/SenderCommands.h"
#include "dravo/features/firmware_update/SenderOutcome.h"

namespace dravo::features::firmware_update {

namespace {

namespace update_attributes = firmware_update::attributes;
namespace wire = sender_commands;

constexpr std::uint32_t CHUNK_BYTES = 4096;
constexpr std::uint32_t DEFAULT_SECTOR = 512;

// Gives the number of units that cover the bytes, not a byte count: 4096 bytes in units of 512
// give 8, and 1808 give 4. The unit must not be zero.
std::uint32_t roundedUp(std::uint32_t bytes, std::uint32_t unit) { return (bytes + unit - 1) / unit; }

}  // namespace

SendFirmware_SCSI::SendFirmware_SCSI(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : SendFirmware(std::move(device), attributes, core::System::create())
{
}

SendFirmware_SCSI::~SendFirmware_SCSI() = default;

// Slot and commit action are refused even when their values would be valid, because nothing in
// this send could honour them.
core::Status SendFirmware_SCSI::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::success();
    if (!device->supportsCommandSet(core::commandset::SCSI)) {
        result = core::statuses::commandSetNotSupported();
    } else if (attributes.contains(update_attributes::CommitAction()) ||
               attributes.contains(update_attributes::FirmwareSlot())) {
        result = core::statuses::invalidArguments();
    }
    return result;
}

bool SendFirmware_SCSI::runsImageAtOnce() const
{
    return true;
}

core::Status SendFirmware_SCSI::checkImage(const core::Payload& image)
{
    if (image.data() == nullptr || image.size() == 0) {
        return statuses::failedToLoadFirmware();
    }
    // The buffer offset is 24 bits: a chunk of a larger image would land at a wrapped offset.
    if (image.size() >= wire::SCSI_OFFSET_LIMIT) {
        DRAVO_LOG(error) << "An image of " << image.size() << " bytes does not fit the offsets of WRITE BUFFER";
        return statuses::firmwareBinaryTooLarge();
    }
    return core::statuses::success();
}

core::Status SendFirmware_SCSI::sendFirmware(int, int)
{
    DRAVO_FUNCTION_TRACE();
    core::Status status = core::statuses::success();
    // Cleared before the checks can return early, so a refused send does not carry over the answer
    // of an earlier one.
    lastAnswerLost = false;
    status = canRun();
    if (!(status == core::statuses::success())) {
        return status;
    }
    DRAVO_LOG(info) << "Preparing the drive for an update.";
    status = checkImage(firmware);
    if (!(status == core::statuses::success())) {
        return status;
    }
    std::uint32_t sector = device->getAttributeUInt32(core::attributes::SectorSize());
    // A sector size of zero would make roundedUp divide by zero.
    if (sector == 0) {
        sector = DEFAULT_SECTOR;
    }
    std::uint32_t blocks = roundedUp(CHUNK_BYTES, sector);
    DRAVO_LOG(info) << "Sending the firmware.";
    std::uint32_t offset = 0;
    std::uint32_t length = CHUNK_BYTES;
    std::uint32_t remaining = firmware.size();
    while (remaining > 0) {
        // Only the last piece can be short. With 512-byte sectors, 10000 bytes go out as 4096,
        // 4096 and 1808, the last with blocks lowered from 8 to 4.
        if (remaining < CHUNK_BYTES) {
            length = remaining;
            blocks = roundedUp(length, sector);
        }
        auto chunk = wire::imageChunk(firmware, offset, length);
        status = chunk ? makeWriteBufferCommand(*chunk, static_cast<std::uint16_t>(length), blocks, offset)
                       : statuses::failedToLoadFirmware();
        if (!(status == core::statuses::success())) {
            DRAVO_LOG(info) << "Failed writing chunk of firmware binary.";
            // Mode 07h runs the image with the last chunk, before its GOOD: without an answer
            // to that chunk the drive may already run it.
            lastAnswerLost = length == remaining && chunk && answerLost(status);
            // Replaces the command's own status, so it has to come after answerLost has examined
            // that status.
            status = statuses::firmwareUpdateFailed();
            break;
        }
        offset += length;
        remaining -= length;
    }
    DRAVO_LOG(info) << "Completed SCSI download microcode through Write Buffer commands.";
    return status;
}

core::Status SendFirmware_SCSI::makeWriteBufferCommand(const core::Payload& chunk, std::uint16_t chunkLength,
                                                        std::uint32_t blocks, std::uint32_t offset)
{
    const commands::scsi::WriteBuffer command = wire::writeBuffer(offset, chunkLength, blocks);
    return device->sendCommand(command, chunk).getStatus();
}

}  // namespace dravo::features::firmware_update
