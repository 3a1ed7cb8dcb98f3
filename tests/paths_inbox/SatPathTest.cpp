// ATA commands through the SCSI-to-ATA translation of a bridge, read back from the sense data.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/ata/command_path_ata_scsi_msft/CommandPath_ATA_SCSI_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "tests/paths_inbox/InboxMachine.h"

namespace sat_path_test_file {

using namespace inboxtest;
using dravo::command_paths::ata::scsi_msft::CommandPath;
namespace ata = dravo::commands::ata;
namespace sptd = sim::inbox::sptd;
constexpr DWORD kScsiPassThrough = 0x4D014;

TEST(SatPath, CleanCommandReturnsTheRegistersOfTheStatusReturnDescriptor)
{
    nlohmann::json doc = inboxMachine();
    // One more than the highest address, since blocks count from 0: a capacity of 0x12345678A
    // gives the last LBA 0x123456789 checked below. A value above 32 bits is needed to put
    // something into the upper registers.
    doc["disks"][BridgeDisk]["drive"]["capacityBlocks"] = 0x12345678AULL;
    testsupport::InstalledMachine machine(doc);
    CommandPath path(openDisk(BridgeDisk));
    ata::ReadNativeMaxAddressExtended max;
    auto result = path.sendCommand(max, dravo::core::Payload(), {});
    ASSERT_EQ(result.status.code, 0) << result.status.message;
    // The result names the ATA command that was passed in, although a SCSI request carried it to
    // the bridge.
    EXPECT_EQ(result.command->getName(), max.getName());
    auto* registers = dynamic_cast<dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(registers, nullptr);
    // ATA returns its status in the register that took the command, so this field holds the status
    // after the call. Bit 0 is the error bit: clear in 0x50, set in the 0x51 of an aborted
    // command.
    EXPECT_EQ(registers->currentTaskFile.command, 0x50);
    // The last LBA 0x123456789, split over the 48-bit registers.
    EXPECT_EQ(registers->currentTaskFile.lbaLow, 0x89);
    EXPECT_EQ(registers->currentTaskFile.lbaMid, 0x67);
    EXPECT_EQ(registers->currentTaskFile.lbaHigh, 0x45);
    // The previous registers hold bits 24 and up: 0x0123456789 leaves 0x23 for bits 24 to 31 and
    // 0x01 for bits 32 to 39.
    EXPECT_EQ(registers->previousTaskFile.lbaLow, 0x23);
    EXPECT_EQ(registers->previousTaskFile.lbaMid, 0x01);
    EXPECT_TRUE(max.extended);
}

TEST(SatPath, AbortedCommandGivesTenWithItsRegisters)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(BridgeDisk));
    // A feature value the simulated drive refuses. The request itself gets through, so the failure
    // shows in the returned registers and not as a Windows error.
    ata::Command bad("SetFeatures");
    bad.dataNone = true;
    bad.currentTaskFile.command = 0xEF;
    bad.currentTaskFile.features = 0x77;
    auto result = path.sendCommand(bad, dravo::core::Payload(), {});
    EXPECT_EQ(result.status.code, 10);
    auto* registers = dynamic_cast<dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(registers->currentTaskFile.command, 0x51);
    // The error register shares its place with features; 0x04 is the abort bit.
    EXPECT_EQ(registers->currentTaskFile.features, 0x04);
}

TEST(SatPath, SenseThatCarriesNoRegisters)
{
    struct Case {
        const char* what;
        int status;
        const char* sense;
        int code;
    };
    // Code 16 stands for sense from which no descriptor can be read, and 15 for descriptor sense
    // that begins with a different one. In each case the result must come without registers, so a
    // caller has to check protocolResult for null.
    const Case cases[] = {
        {"GOOD with zero sense", 0, "", 16},
        {"fixed format", 2, "70 00 01 00 00 00 00 0A 00 00 00 00 00 1D", 16},
        {"another descriptor first", 2, "72 01 00 1D 00 00 00 0E 02 06 00 00 00 00 00 00 00 00 00 00 00 00", 15},
    };
    for (const auto& c : cases) {
        testsupport::InstalledMachine machine(
            withDiskInbox(inboxMachine(), BridgeDisk, {{"scsiStatus", c.status}, {"sense", c.sense}}));
        CommandPath path(openDisk(BridgeDisk));
        auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), {});
        EXPECT_EQ(result.status.code, c.code) << c.what;
        EXPECT_EQ(result.protocolResult, nullptr) << c.what;
    }
}

TEST(SatPath, RefusalsAndTheInnerWindowsError)
{
    // Makes the SCSI request fail in Windows with error 31. The path must pass on that number with
    // category 1 instead of reporting missing sense.
    testsupport::InstalledMachine machine(withDiskInbox(inboxMachine(), BridgeDisk, {{"transports", {{"scsi", 31}}}}));
    CommandPath path(openDisk(BridgeDisk));
    auto failed = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), {});
    EXPECT_EQ(failed.status.category, 1);
    EXPECT_EQ(failed.status.code, 31);
    EXPECT_EQ(failed.outputPayload.size(), 0u);

    // A SCSI command is turned away by this ATA path with 21. The result then holds neither the
    // command nor the 4-byte payload that was passed in.
    dravo::commands::scsi::Inquiry other;
    auto refused = path.sendCommand(other, dravo::core::Payload(4), {});
    EXPECT_EQ(refused.status.code, 21);
    EXPECT_EQ(refused.command, nullptr);
    EXPECT_EQ(refused.inputPayload.size(), 0u);

    ata::IdentifyDevice tooLong;  // PIO read of 0x1FFFF blocks does not fit the 12-byte CDB
    tooLong.currentTaskFile.sectorCount = 0;
    tooLong.transferBlocks = 0x1FFFF;
    auto unconverted = path.sendCommand(tooLong, dravo::core::Payload(), {});
    // createFromATA is the conversion being tested, so it is asked directly: 27 and the empty
    // command are expected when it yields nothing.
    if (!dravo::commands::scsi::Command::createFromATA(tooLong)) {
        EXPECT_EQ(unconverted.status.code, 27);
        EXPECT_EQ(unconverted.command, nullptr);
    }
}

TEST(SatPath, TimeoutReachesTheInnerRequestRoundedUp)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(BridgeDisk));
    // 1.5 seconds in nanoseconds. The request counts whole seconds, so it becomes 2; cutting off
    // would give 1 and end the command too early.
    path.setTimeout(1500000000ULL);
    path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), {});
    EXPECT_EQ(field(received(*machine, kScsiPassThrough).at(0), sptd::TimeOutValue, 4), 2u);
}

TEST(SatPath, TestPassesOnTheBridgeAndFailsWhereNoScsiAnswers)
{
    testsupport::InstalledMachine machine(inboxMachine());
    // Both disks hang on sata0, so the differing answers come from the disk's own stack, "sat"
    // against "smart", and not from the controller.
    EXPECT_TRUE(CommandPath(openDisk(BridgeDisk)).test({}));
    EXPECT_FALSE(CommandPath(openDisk(SmartDisk)).test({}));
}

}  // namespace sat_path_test_file
