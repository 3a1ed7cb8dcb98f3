// The inbox port driver's largest pass-through transfer: a 256-block download chunk fits the
// default 128 KiB; a driver stating less refuses a larger request with ERROR_INVALID_PARAMETER
// before the drive sees it, on the ATA and on the SCSI pass-through alike.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace max_transfer_test_file {

using namespace inboxtest;
namespace ata = dravo::commands::ata;

constexpr DWORD kInvalidParameter = 87;

// Sends one chunk to the AHCI disk on a new connection. The block count is split over two
// registers, low byte in sectorCount and high byte in lbaLow: 256 is 0x0100, giving 0 and 1. The
// image must hold at least blocks * 512 bytes, 131072 for 256 blocks.
dravo::core::CommandResult downloadChunk(std::uint16_t blocks, const std::vector<std::uint8_t>& image)
{
    dravo::command_paths::ata::msft::CommandPath path(openDisk(AhciDisk));
    ata::DownloadMicrocode chunk;
    chunk.currentTaskFile.features = 0x03;
    chunk.currentTaskFile.sectorCount = static_cast<std::uint8_t>(blocks);
    chunk.currentTaskFile.lbaLow = static_cast<std::uint8_t>(blocks >> 8);
    chunk.transferBlocks = blocks;
    return path.sendCommand(chunk, dravo::core::Payload(image.data(), blocks * 512u), sectorSize(512));
}

// The length goes into CDB bytes 6 to 8, highest byte first: 4097 is 0x001001, written as 00 10
// 01. Only 24 bits fit, so it must stay below 0x1000000. transferBytes and the payload size carry
// the same number.
dravo::core::CommandResult writeBuffer(std::uint32_t length, const std::vector<std::uint8_t>& image)
{
    dravo::command_paths::scsi::msft::CommandPath path(openDisk(SasDisk));
    dravo::commands::scsi::WriteBuffer command;
    const std::uint8_t cdb[10] = {0x3B, 0x07, 0, 0, 0, 0, static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
    command.cdb = dravo::core::Payload(cdb, sizeof cdb);
    command.transferBytes = length;
    return path.sendCommand(command, dravo::core::Payload(image.data(), length), sectorSize(512));
}

TEST(InboxMaxTransfer, AChunkAboveTheDriversMaximumIsRefusedBeforeTheDrive)
{
    const auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 300 * 512);
    // The limit itself is still allowed: 65536 bytes are 128 blocks of 512, which pass, while 256
    // blocks are twice that. The setting is given once as a number and once as a hex string.
    struct Case {
        const char* what;
        nlohmann::json inbox;
        std::uint16_t blocks;
        bool refused;
    } cases[] = {
        {"256 blocks within the default", nlohmann::json::object(), 256, false},
        {"256 blocks above a 64 KiB driver", {{"maxTransfer", 65536}}, 256, true},
        {"128 blocks at a 64 KiB driver", {{"maxTransfer", "0x10000"}}, 128, false},
    };
    for (const auto& c : cases) {
        // A new machine for each case, so no chunk taken by the drive in one case affects the
        // next.
        testsupport::InstalledMachine machine(withDiskInbox(inboxMachine(), AhciDisk, c.inbox));
        auto result = downloadChunk(c.blocks, image);
        if (c.refused) {
            // Category 1 marks a Windows error, so the code is the system's number and not one of
            // the path's own.
            EXPECT_EQ(result.status.category, 1) << c.what;
            EXPECT_EQ(result.status.code, static_cast<int>(kInvalidParameter)) << c.what;
        } else {
            EXPECT_EQ(result.status.code, 0) << c.what << ": " << result.status.message;
        }
        // A refused chunk never reached the drive: a first chunk at offset 0 still starts the image.
        EXPECT_EQ(downloadChunk(1, image).status.code, 0) << c.what;
    }
}

TEST(InboxMaxTransfer, ScsiPassThroughHasTheSameLimit)
{
    const auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 200 * 1024);
    // Sets the limit on the SAS disk alone. 4096 bytes just fit and 4097 are one too many, which
    // also shows that the limit is counted in bytes and not in blocks.
    testsupport::InstalledMachine machine(withDiskInbox(inboxMachine(), SasDisk, {{"maxTransfer", 4096}}));
    EXPECT_EQ(writeBuffer(4096, image).status.code, 0);
    auto refused = writeBuffer(4097, image);
    EXPECT_EQ(refused.status.category, 1);
    EXPECT_EQ(refused.status.code, static_cast<int>(kInvalidParameter));
}

TEST(InboxMaxTransfer, DataOutMovesTheBytesItsCdbAnnouncesNotItsBlocksRoundedUp)
{
    const auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 8192);
    testsupport::InstalledMachine machine(inboxMachine());
    dravo::command_paths::scsi::msft::CommandPath path(openDisk(SasDisk));
    dravo::commands::scsi::WriteBuffer command;
    // The three length bytes 00 07 10 are 0x710, or 1808 bytes, the same as transferBytes below.
    const std::uint8_t cdb[10] = {0x3B, 0x07, 0, 0, 0, 0, 0x00, 0x07, 0x10, 0};
    command.cdb = dravo::core::Payload(cdb, sizeof cdb);
    // Deliberately larger than the data: 4 blocks of 512 are 2048 bytes. If the path took its
    // length from the blocks, the request would announce 2048, reaching past the 1808-byte
    // payload.
    command.transferBlocks = 4;
    command.transferBytes = 1808;
    ASSERT_EQ(path.sendCommand(command, dravo::core::Payload(image.data(), 1808), sectorSize(512)).status.code, 0);
    // Looks at the request the driver got, because a successful status alone would not show which
    // length was sent.
    const auto sent = received(*machine, 0x4D014);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(field(sent[0], sim::inbox::sptd::DataTransferLength, 4), 1808u);
}

}  // namespace max_transfer_test_file
