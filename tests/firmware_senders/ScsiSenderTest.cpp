// The SCSI sender against a Saldrick drive behind the inbox SAS stack: WRITE BUFFER chunks,
// their CDBs and data lengths, a failing chunk, and what the sender leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/commands/scsi/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/SendFirmware_SCSI.h"
#include "tests/firmware_senders/SenderRig.h"
#include "tests/support/LogCapture.h"

namespace scsi_sender_test_file {

using dravo::core::Status;
using dravo::features::firmware_update::SendFirmware_SCSI;
using nlohmann::json;
using namespace sendertest;
namespace attrs = dravo::core::attributes;
namespace update = dravo::features::firmware_update::attributes;

std::vector<ScsiCommand> writeBuffers(const SenderRig& rig)
{
    std::vector<ScsiCommand> out;
    for (const auto& c : rig.scsi())
        if (!c.cdb.empty() && c.cdb[0] == 0x3B) out.push_back(c);
    return out;
}

struct ScsiSender : ::testing::Test {
    explicit ScsiSender(const json& drive = saldrickDrive(Stack::Sas, "ZKS1"))
        : rig(machineWith(Stack::Sas, drive))
    {
        rig.forget();
    }
    Status send(std::size_t size, const dravo::core::AttributeCollection& input = {})
    {
        SendFirmware_SCSI s(rig.device, input);
        s.firmware = image("ZKS3", size);
        return s.sendFirmware(0, 1);
    }
    SenderRig rig;
};

TEST_F(ScsiSender, TenThousandBytesGoAsThreeChunksOfTheirExactLength)
{
    ASSERT_EQ(rig.device->getAttributeUInt32(attrs::SectorSize()), 512u);
    ASSERT_EQ(send(10000), Status());
    const auto sent = writeBuffers(rig);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x3B, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));
    EXPECT_EQ(sent[1].cdb, (std::vector<std::uint8_t>{0x3B, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00}));
    EXPECT_EQ(sent[2].cdb, (std::vector<std::uint8_t>{0x3B, 0x07, 0x00, 0x00, 0x20, 0x00, 0x00, 0x07, 0x10, 0x00}));
    EXPECT_EQ(sent[0].transferLength, 4096u);
    EXPECT_EQ(sent[2].transferLength, 1808u) << "the data is the chunk, not its blocks rounded up";
    EXPECT_EQ(rig.state()["firmware"], "ZKS3");
    // The re-identification copes with the unit attention that the new microcode raises.
    auto again = rig.rescan();
    EXPECT_EQ(again->getAttributeString(attrs::Firmware()), "ZKS3");
    EXPECT_EQ(again->getAttributeUInt32(attrs::SectorSize()), 512u);
    EXPECT_TRUE(again->getAttributeBoolean(attrs::DownloadMicrocodePossible()));
}

TEST_F(ScsiSender, BlocksOfEachChunkBySectorSize)
{
    struct Case {
        const char* what;
        std::int64_t sector;  // -1: the attribute removed
        std::size_t size;
        std::vector<std::uint32_t> blocks;
    } cases[] = {
        {"8192 bytes: two full chunks", 512, 8192, {8, 8}},
        {"4096-byte sectors, a 100-byte tail", 4096, 4196, {1, 1}},
        {"520-byte sectors", 520, 4096, {8}},
        {"no sector size", -1, 4096, {8}},
    };
    for (const auto& c : cases) {
        // Identified again after each image, as the update does: that also takes the unit
        // attention the last image's new microcode raised.
        rig.device = rig.rescan();
        rig.forget();
        if (c.sector < 0) rig.device->removeAttribute(attrs::SectorSize());
        else rig.device->setAttributeUInt32(attrs::SectorSize(), static_cast<std::uint32_t>(c.sector));
        rig.device->getCommandHistory() = dravo::core::CommandHistory();
        rig.device->getCommandHistory().setLimit(16);
        SendFirmware_SCSI s(rig.device, {});
        s.firmware = image("ZKS3", c.size);
        s.sendFirmware(0, 1);
        std::vector<std::uint32_t> blocks;
        for (const auto& result : rig.device->getCommandHistory().getResults()) {
            const auto* command = dynamic_cast<const dravo::commands::scsi::WriteBuffer*>(result.command.get());
            if (command != nullptr) blocks.push_back(command->transferBlocks);
        }
        EXPECT_EQ(blocks, c.blocks) << c.what;
    }
}

TEST_F(ScsiSender, AFailingSecondChunkEndsTheDownloadWith53)
{
    SenderRig failing(machineWith(
        Stack::Sas, saldrickDrive(Stack::Sas, "ZKS1", {{"faults", {{{"opcode", "0x3B"}, {"after", 1}, {"times", 1}}}}})));
    failing.forget();
    SendFirmware_SCSI s(failing.device, {});
    s.firmware = image("ZKS3", 10000);
    dravo::testsupport::LogCapture log;
    const Status result = s.sendFirmware(0, 1);
    EXPECT_EQ(result, dravo::features::statuses::firmwareUpdateFailed());
    EXPECT_EQ(writeBuffers(failing).size(), 2u);
    const auto messages = log.messages();
    auto saying = [](const char* text) {
        return [text](const std::string& m) { return m.find(text) != std::string::npos; };
    };
    auto failed = std::find_if(messages.begin(), messages.end(), saying("Failed writing chunk of firmware binary."));
    ASSERT_NE(failed, messages.end());
    EXPECT_NE(std::find_if(failed, messages.end(), saying("Completed SCSI download microcode through Write Buffer commands.")),
              messages.end());
    EXPECT_EQ(failing.state()["firmware"], "ZKS1");
}

TEST_F(ScsiSender, SlotOrActionRefusedAndProgressAndStatusUntouched)
{
    for (const auto& descriptor : {update::FirmwareSlot(), update::CommitAction()}) {
        dravo::core::AttributeCollection input;
        input.setUInt8(descriptor, 0);
        EXPECT_EQ(send(4096, input), dravo::core::statuses::invalidArguments());
    }
    EXPECT_TRUE(writeBuffers(rig).empty());

    SendFirmware_SCSI s(rig.device, {});
    s.progress = 42;
    s.status = dravo::core::Status(10, 99, "before");
    s.firmware = image("ZKS3", 4096);
    ASSERT_EQ(s.sendFirmware(1, 3), Status());
    EXPECT_EQ(s.progress, 42);
    EXPECT_EQ(s.getStatus().code, 99);
    EXPECT_EQ(s.activateFirmware(), dravo::features::statuses::featureNotImplemented());
    EXPECT_EQ(s.setCommitAction(1), dravo::features::statuses::featureNotImplemented());
    EXPECT_EQ(s.checkImage(dravo::core::Payload(16777215)), Status());
    EXPECT_EQ(s.checkImage(dravo::core::Payload(16777216)).code, 223);
}

}  // namespace scsi_sender_test_file
