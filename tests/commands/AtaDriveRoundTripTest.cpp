// ATA commands built here, executed by the simulated ATA drive, and the returned registers
// judged by the ATA protocol result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/ata/Command.h"
#include "dravo/core/Strings.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/sim/drives/AtaDrive.h"
#include "tests/commands/DriveProfiles.h"

namespace ata_drive_round_trip_test_file {

using namespace dravo;

// The host side of an ATA pass-through: the command's register images in, the returned ones
// into a protocol result.
struct Exchange {
    // The simulator's raw reply, kept next to the translated result so that a test can check the
    // outcome of the exchange apart from the registers.
    sim::drives::AtaResult answer;
    protocol_results::ata::ProtocolResult result;
};

// The caller sizes the data buffer beforehand, and an empty one serves commands without data. A
// failed command isn't reported here; callers ask the returned result for its verdict.
Exchange execute(sim::drives::AtaDrive& drive, const commands::ata::Command& command, std::vector<uint8_t>& data) {
    const auto& current = command.currentTaskFile;
    const auto& previous = command.previousTaskFile;
    sim::drives::AtaTaskFile in;
    in.features = current.features;
    in.count = current.sectorCount;
    in.lbaLow = current.lbaLow;
    in.lbaMid = current.lbaMid;
    in.lbaHigh = current.lbaHigh;
    in.device = current.device;
    in.command = current.command;
    // A 28-bit command has no second set of registers, so the expanded fields then stay at their
    // defaults whatever the previous task file holds.
    if (command.extended) {
        in.featuresExp = previous.features;
        in.countExp = previous.sectorCount;
        in.lbaLowExp = previous.lbaLow;
        in.lbaMidExp = previous.lbaMid;
        in.lbaHighExp = previous.lbaHigh;
    }
    Exchange exchange;
    exchange.answer = drive.execute(in, data);
    const auto& out = exchange.answer.registers;
    // The braces fill the task file by position, with the unused eighth byte last. The drive's
    // Error and Status come back in the features and command fields, which is where
    // checkErrorResult looks for them.
    exchange.result.currentTaskFile = {out.features, out.count, out.lbaLow, out.lbaMid, out.lbaHigh, out.device, out.command, 0};
    // Device and command have no expanded halves, so those places are zero.
    exchange.result.previousTaskFile = {out.featuresExp, out.countExp, out.lbaLowExp, out.lbaMidExp, out.lbaHighExp, 0, 0, 0};
    return exchange;
}

// An ATA string field: two characters per word, the first in the high byte.
std::string ataString(const std::vector<uint8_t>& identify, uint32_t offset, uint32_t length) {
    // Works on a copy, because the swap below rewrites its buffer in place.
    std::vector<uint8_t> field(identify.begin() + offset, identify.begin() + offset + length);
    core::strings::swapAtaString(field.data(), length);
    std::string text(field.begin(), field.end());
    // Removes the space padding. For an all-blank field the search returns npos, and adding one
    // wraps to zero, which gives an empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(AtaDriveRoundTrip, IdentifyDeviceGivesTheProfileIdentity) {
    sim::drives::AtaDrive drive(dravo::testsupport::ataProfile());
    commands::ata::IdentifyDevice identify;
    // The class presets one block, so this is 512 bytes, the size of the identify data.
    std::vector<uint8_t> data(identify.transferBlocks * 512);
    const Exchange exchange = execute(drive, identify, data);
    ASSERT_EQ(exchange.answer.outcome, sim::drives::Outcome::Completed);
    EXPECT_EQ(exchange.result.currentTaskFile.command, 0x50);
    EXPECT_EQ(exchange.result.checkErrorResult(), core::statuses::success());
    // Model is at words 27 to 46, that is from byte 54 for 40 bytes; serial is at words 10 to 19,
    // from byte 20 for 20 bytes.
    EXPECT_EQ(ataString(data, 54, 40), dravo::testsupport::ataProfile().model);
    EXPECT_EQ(ataString(data, 20, 20), dravo::testsupport::ataProfile().serial);
}

TEST(AtaDriveRoundTrip, InjectedAbortAndDeviceFaultFail) {
    struct Row {
        std::string what;
        uint8_t status;
        uint8_t error;
    };
    // The second row has DF set but ERR clear (70h has bit 5 but not bit 0), so it fails only if
    // the device fault bit is examined by itself.
    for (const Row& row : {Row{"ABRT", 0x51, 0x04}, Row{"DF", 0x70, 0x00}}) {
        SCOPED_TRACE(row.what);
        sim::drives::AtaDrive drive(dravo::testsupport::ataProfile());
        sim::drives::FaultSpec fault;
        // Must equal the opcode of the command sent below for the fault to hit it.
        fault.opcode = 0xEC;
        fault.ataStatus = row.status;
        fault.ataError = row.error;
        drive.faults().add(fault);
        commands::ata::IdentifyDevice identify;
        std::vector<uint8_t> data(512);
        const Exchange exchange = execute(drive, identify, data);
        EXPECT_EQ(exchange.result.currentTaskFile.features, row.error);
        EXPECT_EQ(exchange.result.checkErrorResult(), core::Status(10, ""));
    }
}

TEST(AtaDriveRoundTrip, FortyEightBitAddressArrivesWhole) {
    sim::drives::AtaDrive drive(dravo::testsupport::ataProfile(1ULL << 41));
    std::vector<uint8_t> none;
    commands::ata::ReadNativeMaxAddressExtended readMax;
    // The ATA standard wants the native maximum read directly before the maximum is set, so this
    // order must stay.
    const Exchange native = execute(drive, readMax, none);
    ASSERT_EQ(native.result.checkErrorResult(), core::statuses::success());
    EXPECT_EQ(native.result.previousTaskFile.lbaHigh, 0x01);  // native max 2^41 - 1: LBA 47:40 = 01h

    // Equals 0100A1B2C3D4h: D4, C3, B2 go to the current registers and A1, 00, 01 to the previous
    // ones. The distinct bytes expose a swapped register, and the top 01 a lost upper half.
    const uint64_t lba = (1ULL << 40) | 0x00A1B2C3D4ULL;
    commands::ata::SetMaxAddressExtended setMax;
    dravo::testsupport::setLba48(setMax, lba);
    const Exchange set = execute(drive, setMax, none);
    ASSERT_EQ(set.result.checkErrorResult(), core::statuses::success());
    // The command carries the last accessible address, so the number of blocks is one more.
    EXPECT_EQ(drive.accessibleCapacity(), lba + 1);
}

}  // namespace ata_drive_round_trip_test_file
