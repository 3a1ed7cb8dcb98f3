// A RAID member behind a CSMI driver whose identification fails while the drives are listed:
// it stays in the listing under what the driver reported of it, as a drive that could not be
// identified, and `load` fails the run for it and sends it nothing. Where the failures end
// before the update's own identification, the member is reached and updated. The member that
// answers is updated whatever happens to the other.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ProgramRig.h"

namespace raid_member_identify_test_file {

using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

constexpr char kMachine[] = "app-csmi.json";
using programrig::kNotIdentified;
using programrig::kUpdated;
constexpr char kMemberPath[] = "CSMI_C2R0P197P0";
constexpr int kNotIdentifiedExit = 1006 % 256;

TEST(RaidMemberIdentify, ACsmiMemberWhoseIdentifyFailsIsListedAndNotUpdated)
{
    const struct Case {
        const char* label;
        const char* serial;  // the member the fault is on
        const char* other;   // the member that answers
        nlohmann::json fault;
        bool updated;  // the failures end before the update's own identification
    } cases[] = {
        {"IDENTIFY DEVICE fails twice from the first command", "QN545R000121", "QN545R000122",
         {{"opcode", "0xEC"}, {"after", 0}, {"times", 2}}, true},
        {"IDENTIFY DEVICE fails for good", "QN545R000121", "QN545R000122", {{"opcode", "0xEC"}, {"after", 0}}, false},
        {"IDENTIFY DEVICE fails for good on the second member", "QN545R000122", "QN545R000121",
         {{"opcode", "0xEC"}, {"after", 0}}, false},
        {"IDENTIFY DEVICE times out for good", "QN545R000121", "QN545R000122",
         {{"opcode", "0xEC"}, {"after", 0}, {"action", "timeout"}}, false},
        {"the drive is gone from its second IDENTIFY DEVICE on", "QN545R000121", "QN545R000122",
         {{"opcode", "0xEC"}, {"after", 1}, {"action", "disappear"}}, false},
    };
    const nlohmann::json original = programrig::machineFile(kMachine);
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults(kMachine, c.serial, c.fault);

        const ProgramRun show = runByName(*machine, {"show"});
        EXPECT_EQ(programrig::shownValue(show.out, c.serial, "FirmwareUpdateAvailable"), kNotIdentified) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, c.serial, "DevicePath"), kMemberPath) << show.out;
        EXPECT_EQ(programrig::shownValue(show.out, c.other, "FirmwareUpdateAvailable"), "ZKS3") << show.out;

        const ProgramRun load = runByName(*machine, {"load", "-force"});
        const nlohmann::json after = machine->document();
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.other), kUpdated) << load.out;
        EXPECT_EQ(programrig::runningFirmware(after, c.other), "ZKS3");
        if (c.updated) {
            EXPECT_EQ(load.code, 0) << load.out;
            EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), kUpdated) << load.out;
            EXPECT_EQ(programrig::runningFirmware(after, c.serial), "ZKS3");
        } else {
            EXPECT_EQ(load.code, kNotIdentifiedExit) << load.out;
            EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), kNotIdentified) << load.out;
            EXPECT_EQ(programrig::runningFirmware(after, c.serial), programrig::runningFirmware(original, c.serial));
        }
    });
}

// A controller that the chipset RAID driver remaps behind its port is found by a road test at
// the address the driver names: one failed Identify Controller there is asked once more, so the
// controller stays in the listing as it is without the fault.
TEST(RaidMemberIdentify, ARemappedControllerWhoseIdentifyFailsOnceIsStillListed)
{
    constexpr char kChipsetRaid[] = "chipset-raid.json";
    constexpr char kRemapped[] = "QN860M000005";
    auto unfaulted = Machine::fromDocument(programrig::machineFile(kChipsetRaid));
    const ProgramRun before = runByName(*unfaulted, {"show"});
    auto machine = programrig::withFaults(kChipsetRaid, kRemapped, {{"opcode", "0x06"}, {"subcode", 1}, {"times", 1}});

    const ProgramRun show = runByName(*machine, {"show"});
    EXPECT_EQ(programrig::shownValue(show.out, kRemapped, "DevicePath"), "\\\\.\\SCSI4:PATH0:TARGET1:") << show.out;
    EXPECT_EQ(programrig::shownValue(show.out, kRemapped, "FirmwareUpdateAvailable"),
              programrig::shownValue(before.out, kRemapped, "FirmwareUpdateAvailable"))
        << show.out;
    EXPECT_EQ(programrig::occurrences(show.out, "DevicePath : "), programrig::occurrences(before.out, "DevicePath : "))
        << show.out;
}

// A port that no road answers is asked for remapped controllers; a driver that does not know
// the request answers masks all the same. The register-level road, tested without an address,
// answers at each of them for the port's own drive: those answers name no controller, so no
// entry is made at an address the drive was never found at.
TEST(RaidMemberIdentify, ThePortsOwnDriveIsNotListedAtAddressesARemapMaskSeemsToName)
{
    auto machine = programrig::withFaults("chipset-raid.json", "QN860X000007",
                                          {{"opcode", "0x06"}, {"subcode", 1}, {"times", 2}});
    const ProgramRun show = runByName(*machine, {"show"});
    EXPECT_EQ(programrig::occurrences(show.out, "SCSI5:PATH"), 0u) << show.out;
}

}  // namespace raid_member_identify_test_file
