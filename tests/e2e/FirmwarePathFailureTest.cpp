// A drive whose identify fails on the roads that carry firmware, just before its download, is
// found again through a road that carries none (SMART on a SATA disk, the register window on an
// NVMe port). Its update then says that the drive could not be identified, as it does when the
// failures go on, and sends nothing; a driver that offers no such road at all is still told
// apart as a drive whose command set is not supported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/ProgramRig.h"

namespace firmware_path_failure_test_file {

using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

using programrig::kNotIdentified;
constexpr char kNotSupported[] = "Device does not support this command set.";

TEST(FirmwarePathFailure, ADriveThatFailsItsFirmwareRoadsJustBeforeTheDownloadIsNotIdentified)
{
    struct Case {
        const char* label;
        const char* machine;
        const char* serial;
        nlohmann::json driveFault;
        nlohmann::json inbox;  // the disk driver's own settings, null for the machine's
        const char* status;
        int exitCode;
        bool lsi = false;
    } cases[] = {
        // The listing reads the drive twice; the next two IDENTIFY DEVICE commands are the rescan's
        // tests of ATA pass-through and SAT, and SMART answers after them.
        {"inbox AHCI: IDENTIFY DEVICE aborts twice", "app-ata.json", "QN545A000101",
         {{"opcode", "0xEC"}, {"after", 2}, {"times", 2}}, nullptr, kNotIdentified, 1006 % 256},
        {"inbox AHCI: IDENTIFY DEVICE times out twice", "app-ata.json", "QN545A000101",
         {{"opcode", "0xEC"}, {"after", 2}, {"times", 2}, {"action", "timeout"}}, nullptr, kNotIdentified,
         1006 % 256},
        {"inbox AHCI: IDENTIFY DEVICE stops short twice", "app-ata.json", "QN545A000101",
         {{"opcode", "0xEC"}, {"after", 3}, {"times", 2}, {"action", "short"}}, nullptr, kNotIdentified,
         1006 % 256},
        // The miniport's Identify Controller fails, then the register window answers.
        {"the maker's miniport: Identify Controller fails twice", "app-miniport.json", "QN860C000104",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 11}, {"times", 2}}, nullptr, kNotIdentified, 1006 % 256},
        {"the maker's miniport: Identify Controller times out twice", "app-miniport.json", "QN860C000104",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 11}, {"times", 2}, {"action", "timeout"}}, nullptr,
         kNotIdentified, 1006 % 256},
        // Behind the adapter the drive is not asked over SCSI after it failed IDENTIFY DEVICE
        // itself: the translated INQUIRY would find it without its serial number.
        {"LSI SATA: IDENTIFY DEVICE aborts twice", "app-lsi.json", "QN545L000131",
         {{"opcode", "0xEC"}, {"after", 3}, {"times", 2}}, nullptr, kNotIdentified, 1006 % 256, true},
        // A library timeout is a request that failed, not a road the adapter lacks: the drive is
        // not asked over SCSI either.
        {"LSI SATA: IDENTIFY DEVICE times out twice", "app-lsi.json", "QN545L000131",
         {{"opcode", "0xEC"}, {"after", 3}, {"times", 2}, {"action", "timeout"}}, nullptr, kNotIdentified,
         1006 % 256, true},
        {"inbox AHCI: the driver refuses ATA and SCSI pass-through", "app-ata.json", "QN545A000101", nullptr,
         {{"transports", {{"ata", false}, {"scsi", false}}}}, kNotSupported, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const nlohmann::json original = programrig::machineFile(c.machine);
        nlohmann::json document = original;
        nlohmann::json& drive = programrig::driveIn(document, c.serial);
        if (!c.driveFault.is_null()) drive["faults"] = nlohmann::json::array({c.driveFault});
        if (!c.inbox.is_null()) drive["inbox"] = c.inbox;
        auto machine = Machine::fromDocument(document);

        const ProgramRun load = runByName(*machine, {"load", "-force"}, c.lsi);

        if (std::string(c.status).rfind("Error: ", 0) == 0) {
            EXPECT_NE(programrig::turnOf(load.out, c.serial).find(c.status), std::string::npos) << load.out;
        } else {
            EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), c.status) << load.out;
        }
        EXPECT_EQ(load.code, c.exitCode) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial),
                  programrig::runningFirmware(original, c.serial));
        EXPECT_EQ(programrig::occurrences(load.out, "Invalid drive identifier"), 0u) << load.out;
        const auto sent = programrig::drivesSentFirmware(machine->journal());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.serial), 0) << load.out;
    }
}

// An identify whose data stopped short on the way, the rest of the buffer left zero while the
// driver reported the whole transfer, names no serial number, model or revision: the drive is
// not identified by it, and the storage stack's revision never makes it pass for a drive with
// current firmware.
TEST(FirmwarePathFailure, AnIdentifyThatStopsShortGivesTheDriveNoIdentity)
{
    const nlohmann::json identifyController = {{"opcode", "0x06"}, {"subcode", 1}, {"action", "short"}, {"bytes", 0}};
    const nlohmann::json identifyDevice = {{"opcode", "0xEC"}, {"action", "short"}, {"bytes", 0}};
    const struct {
        const char* label;
        const char* machine;
        const char* serial;
        const nlohmann::json& fault;
        int after;
        int times;
        const char* before;
        bool updated;  // the update's own identification reads the drive whole
    } cases[] = {
        {"inbox NVMe, while the drives are listed", "app-nvme.json", "QN760B000102", identifyController, 8, 2, "ZKS1",
         true},
        {"inbox NVMe, for good", "app-nvme.json", "QN760B000102", identifyController, 0, 1000, "ZKS1", false},
        {"CSMI RAID member, while the drives are listed", "app-csmi.json", "QN545R000121", identifyDevice, 2, 2,
         "ZKS2", true},
        {"CSMI RAID member, for good", "app-csmi.json", "QN545R000121", identifyDevice, 0, 1000, "ZKS2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nlohmann::json document = programrig::machineFile(c.machine);
        nlohmann::json timed = c.fault;
        timed["after"] = c.after;
        timed["times"] = c.times;
        programrig::driveIn(document, c.serial)["faults"] = nlohmann::json::array({timed});
        auto machine = Machine::fromDocument(document);

        const ProgramRun load = runByName(*machine, {"load", "-force"});

        EXPECT_EQ(programrig::occurrences(programrig::turnOf(load.out, c.serial), "current firmware"), 0u) << load.out;
        EXPECT_NE(load.out.find("FirmwareUpdateAvailable : " + std::string(kNotIdentified)), std::string::npos)
            << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), c.updated ? "ZKS3" : c.before);
        EXPECT_EQ(load.code, c.updated ? 0 : 1006 % 256) << load.out;
    }
}

}  // namespace firmware_path_failure_test_file
