// The disk driver's SMART interface as it receives the requests.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "tests/paths_inbox/InboxMachine.h"

namespace smart_path_test_file {

using namespace inboxtest;
using dravo::command_paths::smart::msft::CommandPath;
namespace smart = dravo::commands::smart;
namespace smartcmd = sim::inbox::smartcmd;
constexpr DWORD kSend = 0x7C084, kReceive = 0x7C088;

// SMART ENABLE OPERATIONS in the "SMART" set.
struct EnableOperations : dravo::core::CloneableCommand<EnableOperations, dravo::commands::ata::SMARTEnableOperations> {
    // Only the command set differs from the ATA base command. IdentifyDevice sent with its ATA set
    // is refused further down.
    EnableOperations() { commandSet = "SMART"; }
};

TEST(SmartPath, FeaturesChooseSendOrReceiveAndTheSizesFollowTheSector)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(SmartDisk));
    auto enable = path.sendCommand(EnableOperations(), dravo::core::Payload(), {});
    EXPECT_EQ(enable.status.code, 0) << enable.status.message;
    // The result carries the command as the path recorded it. The cast gives access to the ATA
    // fields and must be checked before use.
    auto* recorded = dynamic_cast<dravo::commands::ata::Command*>(enable.command.get());
    ASSERT_NE(recorded, nullptr);
    EXPECT_TRUE(recorded->dataNone);
    auto sends = sim::inbox::ioctls(*machine, kSend);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].inSize, 32u);
    // The reply is a 16-byte header followed by the data. A full 512-byte sector is reserved even
    // though this command moves no data.
    EXPECT_EQ(sends[0].outSize, 16u + 512u);
    EXPECT_EQ(field(sends[0].input, smartcmd::BufferSize, 4), 512u);

    machine->clearJournal();
    // With the sector size raised to 4096 the reply grows to 16 + 4096 = 4112 bytes. The output
    // payload holds only the 4096 data bytes, without the header.
    auto data = path.sendCommand(smart::SMARTReadData(), dravo::core::Payload(), sectorSize(4096));
    auto receives = sim::inbox::ioctls(*machine, kReceive);
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(field(receives[0].input, smartcmd::BufferSize, 4), 4096u);
    EXPECT_EQ(receives[0].outSize, 4112u);
    EXPECT_EQ(field(receives[0].input, smartcmd::DriveNumber, 1), 0u);
    EXPECT_EQ(data.outputPayload.size(), 4096u);
}

TEST(SmartPath, EmptyTransferDriverErrorAndRefusal)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(SmartDisk));
    smart::IdentifyDevice empty;
    // Zero blocks is a valid request: it succeeds and returns an empty payload.
    empty.transferBlocks = 0;
    auto none = path.sendCommand(empty, dravo::core::Payload(), {});
    EXPECT_EQ(none.status.code, 0);
    EXPECT_EQ(none.outputPayload.size(), 0u);

    // An aborted SMART READ DATA: the drive has SMART switched off.
    smart::SMARTReadData read;
    // Overriding the features register turns this read into the command that switches SMART off.
    // The drive remembers it, so the unmodified read that follows is aborted and returns no data.
    read.currentTaskFile.features = 0xD9;  // DISABLE first
    path.sendCommand(read, dravo::core::Payload(), {});
    auto aborted = path.sendCommand(smart::SMARTReadData(), dravo::core::Payload(), {});
    EXPECT_EQ(aborted.status.category, 5);
    EXPECT_EQ(aborted.outputPayload.size(), 0u);

    // The earlier sends are dropped from the journal, so the emptiness check below speaks only for
    // the refused command.
    machine->clearJournal();
    auto refused = path.sendCommand(dravo::commands::ata::IdentifyDevice(), dravo::core::Payload(), {});
    EXPECT_EQ(refused.status.code, 19);
    EXPECT_TRUE(sim::inbox::ioctls(*machine).empty());
}

TEST(SmartPath, OwnTestPassesOnASmartOnlyDisk)
{
    testsupport::InstalledMachine machine(inboxMachine());
    EXPECT_TRUE(CommandPath(openDisk(SmartDisk)).test({}));
    // The counterpart on another disk shows that test() depends on what the driver answers and
    // does not simply succeed.
    EXPECT_FALSE(CommandPath(openDisk(BridgeDisk)).test({}));
}

}  // namespace smart_path_test_file
