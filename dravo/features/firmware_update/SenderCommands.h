#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Payload.h"

// The drive commands of the firmware senders, built apart from sending them so that their
// encodings can be checked without a drive.
namespace dravo::features::firmware_update::sender_commands {

// DOWNLOAD MICROCODE subcommands.
inline constexpr std::uint8_t DOWNLOAD_WITH_OFFSETS = 0x03;
inline constexpr std::uint8_t DOWNLOAD_WITH_OFFSETS_DEFERRED = 0x0E;
inline constexpr std::uint8_t ACTIVATE_DEFERRED = 0x0F;
// The Count a drive returns for a DOWNLOAD MICROCODE segment while the image it announced in
// its own header is not yet whole.
inline constexpr std::uint8_t SEGMENT_MORE_EXPECTED = 0x01;

// The last block a DOWNLOAD MICROCODE chunk can start at: the offset is a 16-bit field.
inline constexpr std::uint32_t LAST_ATA_BLOCK_OFFSET = 0xFFFF;
// WRITE BUFFER's buffer offset is a 24-bit field.
inline constexpr std::uint64_t SCSI_OFFSET_LIMIT = 0x1000000;

// One chunk: Features the subcommand, the block count in Count (7:0) and LBA Low (15:8), the
// block offset in LBA Mid (7:0) and LBA High (15:8); the chunk moves `blocks` blocks.
commands::ata::DownloadMicrocode downloadChunk(std::uint8_t subcommand, std::uint16_t blocks, std::uint16_t offset);

// The activation of a deferred image. The register image keeps the customary block count of
// 256 (Count 00h, LBA Low 01h), but the command moves no data: 0Fh has no data phase, and a
// transfer length here would ask the driver for 256 blocks from a buffer that does not exist.
commands::ata::DownloadMicrocode activateDeferred();

// Firmware Image Download: CDW10 NUMD (dwords − 1), CDW11 OFST (in dwords), `dwords` × 4 bytes.
void setImageDownload(commands::nvme::FirmwareImageDownload& command, std::uint32_t dwords, std::uint32_t offset);

// Firmware Commit: FS from the low three bits of the slot, CA from the action.
commands::nvme::FirmwareCommit firmwareCommit(std::uint8_t slot, std::uint8_t action);

// WRITE BUFFER mode 07h (download microcode with offsets, save and activate), buffer ID 0, with
// a 24-bit big-endian buffer offset and parameter list length. The data phase is exactly the
// chunk; `blocks` is the chunk in drive blocks, rounded up.
commands::scsi::WriteBuffer writeBuffer(std::uint32_t offset, std::uint32_t length, std::uint32_t blocks);

// The `length` bytes of `image` from `offset`; bytes past the image's end are zero, and nothing
// past its end is read. Empty when the copy cannot be made (no image, or an offset beyond it).
std::optional<core::Payload> imageChunk(const core::Payload& image, std::size_t offset, std::size_t length);

}  // namespace dravo::features::firmware_update::sender_commands
