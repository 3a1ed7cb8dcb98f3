/*
 * Settles how many bytes a command moves and whether a firmware payload matches that number. A
 * block count that overflows 32 bits is refused, while an oversized byte count is cut and still
 * sent.
 */
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"

#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Logging.h"

namespace dravo::command_paths::support {

std::optional<std::uint32_t> nvmeTransferLength(const commands::nvme::Command& command,
                                                const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    std::uint32_t length = 0;
    // A non-zero block count takes precedence and transferBytes is then ignored: 8 blocks of 4096
    // bytes give 32768.
    if (command.transferBlocks != 0) {
        auto bytes = transferBytes(command.transferBlocks, sectorSize(deviceAttributes));
        if (!bytes) {
            DRAVO_LOG(error) << "The transfer of " << command.transferBlocks << " blocks does not fit 32 bits.";
            return std::nullopt;
        }
        length = *bytes;
    } else {
        if (command.transferBytes > 0xFFFFFFFFULL) {
            DRAVO_LOG(warning) << "The NVMe command wants to send more than 0xFFFFFFFFF bytes of data. Chopping it down.";
        }
        // The cast keeps the low 32 bits, so 0x100000200 becomes 0x200.
        length = static_cast<std::uint32_t>(command.transferBytes);
    }
    DRAVO_LOG(info) << "Transfer Bytes: " << length;
    return length;
}

bool firmwareChunkFits(const core::Payload& payload, std::uint32_t length)
{
    // Equality is the whole test, so an empty payload passes for a transfer length of 0.
    if (payload.size() == length) {
        return true;
    }
    DRAVO_LOG(error) << "The firmware chunk holds " << payload.size() << " bytes but its transfer length is "
                     << length << " bytes; nothing was sent.";
    return false;
}

}  // namespace dravo::command_paths::support
