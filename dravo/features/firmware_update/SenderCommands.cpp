/*
 * Fills in the ATA, NVMe and SCSI commands of a firmware update and cuts the image into the chunks
 * they carry, without sending anything. The builders that move data split their numbers into the
 * protocol's fields and set the transfer size beside them, so the two must agree. Units differ by
 * protocol: blocks for ATA, dwords for NVMe, bytes for SCSI.
 */
#include "dravo/features/firmware_update/SenderCommands.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dravo/core/Memory.h"

namespace dravo::features::firmware_update::sender_commands {

commands::ata::DownloadMicrocode downloadChunk(std::uint8_t subcommand, std::uint16_t blocks, std::uint16_t offset)
{
    commands::ata::DownloadMicrocode command;
    command.currentTaskFile.features = subcommand;
    // A count of 300 blocks (012Ch) puts 2Ch in Count and 01h in LBA Low.
    command.currentTaskFile.sectorCount = static_cast<std::uint8_t>(blocks & 0xFF);
    command.currentTaskFile.lbaLow = static_cast<std::uint8_t>(blocks >> 8);
    command.currentTaskFile.lbaMid = static_cast<std::uint8_t>(offset & 0xFF);
    command.currentTaskFile.lbaHigh = static_cast<std::uint8_t>(offset >> 8);
    command.transferBlocks = blocks;
    return command;
}

commands::ata::DownloadMicrocode activateDeferred()
{
    commands::ata::DownloadMicrocode command;
    command.currentTaskFile.features = ACTIVATE_DEFERRED;
    command.currentTaskFile.sectorCount = 0x00;
    command.currentTaskFile.lbaLow = 0x01;
    command.dataOut = false;
    command.dataNone = true;
    command.transferBlocks = 0;
    return command;
}

void setImageDownload(commands::nvme::FirmwareImageDownload& command, std::uint32_t dwords, std::uint32_t offset)
{
    // NUMD is zero-based: 1024 dwords are written as 1023 and move 4096 bytes. The count must be
    // at least 1, since 0 would wrap to FFFFFFFFh.
    command.submissionEntry.cdw10 = dwords - 1;
    command.submissionEntry.cdw11 = offset;
    command.transferBlocks = 0;
    command.transferBytes = static_cast<std::uint64_t>(dwords) * 4;
}

commands::nvme::FirmwareCommit firmwareCommit(std::uint8_t slot, std::uint8_t action)
{
    commands::nvme::FirmwareCommit command;
    // This assignment replaces the whole dword, so it has to come before the action is set.
    command.submissionEntry.cdw10 = slot & 0x7u;
    command.setCommitAction(action);
    return command;
}

commands::scsi::WriteBuffer writeBuffer(std::uint32_t offset, std::uint32_t length, std::uint32_t blocks)
{
    commands::scsi::WriteBuffer command;
    std::uint8_t* cdb = command.cdb.data();
    cdb[1] = 0x07;
    cdb[2] = 0x00;
    // The casts keep the low 24 bits: offset 012000h becomes 01h 20h 00h, and an offset from
    // SCSI_OFFSET_LIMIT up would lose its top bits.
    cdb[3] = static_cast<std::uint8_t>(offset >> 16);
    cdb[4] = static_cast<std::uint8_t>(offset >> 8);
    cdb[5] = static_cast<std::uint8_t>(offset);
    cdb[6] = static_cast<std::uint8_t>(length >> 16);
    cdb[7] = static_cast<std::uint8_t>(length >> 8);
    cdb[8] = static_cast<std::uint8_t>(length);
    cdb[9] = 0x00;
    command.transferBlocks = blocks;
    command.transferBytes = length;
    return command;
}

std::optional<core::Payload> imageChunk(const core::Payload& image, std::size_t offset, std::size_t length)
{
    // An offset equal to the image size passes and yields zeros; a larger one must stop here,
    // before the subtraction below could wrap.
    if (image.data() == nullptr || offset > image.size() || length > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    core::Payload chunk(static_cast<std::uint32_t>(length));
    if (length != 0 && chunk.data() == nullptr) {
        return std::nullopt;
    }
    // With a 10000-byte image, offset 8192 and length 4096, 1808 bytes are copied and the last
    // 2288 stay zero.
    const std::size_t available = std::min<std::size_t>(length, image.size() - offset);
    if (length != 0) {
        std::memset(chunk.data(), 0, length);
    }
    // A chunk whose bytes did not arrive must not go to the drive as the zeros around them.
    if (available != 0 && core::memory::memCopy(chunk.data(), length, image.data() + offset, available) != 0) {
        return std::nullopt;
    }
    return chunk;
}

}  // namespace dravo::features::firmware_update::sender_commands
