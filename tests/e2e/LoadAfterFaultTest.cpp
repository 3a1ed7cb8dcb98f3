// What `load` leaves on a drive, and tells the user, when the update fails part way: SMART
// switched back on after an ATA download, and an NVMe image that the drive committed but has
// not started yet named with its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "tests/e2e/ProgramRig.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace load_after_fault_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::machineFile;
using programrig::ProgramRun;

// hdparm's reading of the IDENTIFY DEVICE data that the drive answers in its state now.
std::string hdparmOfDrive(const json& drive)
{
    const sim::drives::AtaDrive engine(sim::drives::DriveProfile::fromJson(drive));
    // The decoder's input is one scratch file of the test process.
    static std::mutex decoderLock;
    const std::lock_guard<std::mutex> guard(decoderLock);
    return sim::drives::test::hdparmIdentify(engine.identifyDevice());
}

TEST(Load, AnAtaDownloadLeavesSmartOnWhetherItFailsOrNot)
{
    struct Case {
        const char* label;
        json faults;
        int code;
        const char* firmware;
    } cases[] = {
        {"the sixth chunk fails", json::array({{{"opcode", "0x92"}, {"after", 5}, {"times", 1}}}), 53, "ZKS2"},
        {"the first chunk fails in the drive",
         json::array({{{"opcode", "0x92"}, {"subcode", 3}, {"times", 1}}}), 53, "ZKS2"},
        {"a chunk's answer is lost", json::array({{{"opcode", "0x92"}, {"after", 2}, {"action", "timeout"}}}), 53,
         "ZKS2"},
        {"the update succeeds", json::array(), 0, "ZKS3"},
        // The image took; the SMART ENABLE after it is asked again on the way out.
        {"the SMART ENABLE after the download is refused once",
         json::array({{{"opcode", "0xB0"}, {"subcode", "0xD8"}, {"times", 1}}}), 0, "ZKS3"},
        {"the SMART ENABLE after the download is never answered",
         json::array({{{"opcode", "0xB0"}, {"subcode", "0xD8"}, {"times", 1}, {"action", "timeout"}}}), 0, "ZKS3"},
    };
    const std::string serial = "QN545A000107";
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = machineFile("app-fault-ata-chunk.json");
        document["disks"][0]["drive"]["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = machine->run({"load", "-force"});
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), c.firmware);
        const json drive = programrig::driveOf(machine->document(), serial);
        EXPECT_TRUE(drive["state"].value("smartEnabled", false)) << drive.dump();
        if (sim::drives::test::toolAvailable("hdparm")) {
            const std::string identify = hdparmOfDrive(drive);
            EXPECT_NE(identify.find("*\tSMART feature set"), std::string::npos) << identify;
        }
    });
}

// DOWNLOAD MICROCODE 03h saves and starts the image with its last segment. A drive that then
// leaves the bus, or a transport that fails from then on, keeps SMART off (nothing reaches the
// drive, and the user is told so) and gives no revision to read again; the update is judged by
// the segments the drive took, not failed on the steps after them.
TEST(Load, AnAtaDriveThatTookEverySegmentIsNotReportedFailedWhenItIsLostAfterwards)
{
    const json atStandby = {{"opcode", "0xE0"}, {"times", 1}, {"action", "disappear"}};
    const json atSmartEnable = {{"opcode", "0xB0"}, {"subcode", "0xD8"}, {"times", 1}, {"action", "disappear"}};
    const json transportFromStandby = {{"operation", "ioctl"}, {"ioctl", "0x4D030"}, {"after", 39}, {"error", 1117}};
    struct Case {
        const char* label;
        json driveFault;
        json machineFault;
    } cases[] = {
        {"the drive leaves the bus at the standby", atStandby, nullptr},
        {"the drive leaves the bus at the SMART ENABLE", atSmartEnable, nullptr},
        {"the ATA pass-through fails from the standby on", nullptr, transportFromStandby},
    };
    const std::string serial = "QN545A000101";
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults("app-ata.json", serial, c.driveFault, c.machineFault);
        const ProgramRun load = machine->run({"load", "-force"});
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_NE(load.out.find("\nStatus : Firmware updated successfully. Please reboot the system. SMART could not "
                                "be switched back on; enable it before relying on the drive's health data.\n"),
                  std::string::npos)
            << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS3");
        std::vector<std::string> chunks;
        for (const auto& line : machine->journal("drive.firmware")) chunks.push_back(line.detail);
        std::vector<std::string> once = chunks;
        std::sort(once.begin(), once.end());
        EXPECT_EQ(std::unique(once.begin(), once.end()), once.end()) << "a segment was sent twice";
        EXPECT_EQ(programrig::runningFirmware(machine->document(), "K2X000000005"), "K2.1");
    });
}

// Where the drive took the commit but the run could not start the image, the slot that holds it
// is named and the update's code stays; where the drive refused the commit, nothing is added.
TEST(Load, AnNvmeImageCommittedButNotStartedIsNamedWithItsSlot)
{
    const json resetFails = {{"operation", "ioctl"}, {"ioctl", "0x2D5000"}, {"after", 0}, {"times", 1}, {"error", 1117}};
    const json commitAnswerLost = {{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}};
    const json commitRefused = {{"opcode", "0x10"}, {"times", 1}};
    const std::string waits = " The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset.";
    struct Case {
        const char* label;
        const char* file;
        bool lsi;
        const char* serial;
        json machineFault;  // null: none
        json driveFault;
        int code;
        const char* message;
        bool waiting;
    } cases[] = {
        {"miniport driver, the reset fails", "app-miniport.json", false, "QN860C000104", resetFails, nullptr, 176,
         "NVMe Reset Failed.", true},
        {"miniport driver, the commit's answer is lost", "app-miniport.json", false, "QN860C000104", nullptr,
         commitAnswerLost, 53, "Firmware update failed.", true},
        {"miniport driver, the drive refuses the commit", "app-miniport.json", false, "QN860C000104", nullptr,
         commitRefused, 53, "Firmware update failed.", false},
        {"inbox driver on the older kernel, the reset fails", "app-nvme.json", false, "QN760B000102", resetFails,
         nullptr, 176, "NVMe Reset Failed.", true},
        {"inbox driver on the older kernel, the drive refuses the commit", "app-nvme.json", false, "QN760B000102",
         nullptr, commitRefused, 53, "Firmware update failed.", false},
        {"chipset RAID NVMe, the commit's answer is lost", "app-qurx-nvme.json", false, "QN760D000106", nullptr,
         commitAnswerLost, 53, "Firmware update failed.", true},
        {"chipset RAID NVMe, the drive refuses the commit", "app-qurx-nvme.json", false, "QN760D000106", nullptr,
         commitRefused, 53, "Firmware update failed.", false},
        {"LSI NVMe, the commit's answer is lost", "app-lsi.json", true, "QN760L000132", nullptr, commitAnswerLost,
         53, "Firmware update failed.", true},
        {"LSI NVMe, the drive refuses the commit", "app-lsi.json", true, "QN760L000132", nullptr, commitRefused, 53,
         "Firmware update failed.", false},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = machineFile(c.file);
        if (std::string(c.file) == "app-nvme.json") document["kernelVersion"] = "10.0.10240.16384";
        if (!c.machineFault.is_null()) document["faults"] = json::array({c.machineFault});
        if (!c.driveFault.is_null()) {
            programrig::driveIn(document, c.serial)["faults"] = json::array({c.driveFault});
        }
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = machine->run({"load", "-force"}, "", c.lsi);
        EXPECT_EQ(load.code, c.code) << load.out;
        const std::string status = std::string("\nStatus : ") + c.message + (c.waiting ? waits : "") + "\n";
        EXPECT_NE(load.out.find(status), std::string::npos) << load.out;
        EXPECT_EQ(load.out.find("is stored in slot") != std::string::npos, c.waiting) << load.out;

        // The drive's own state: still on the old firmware, the new one waiting in slot 1 or not
        // there at all.
        const json drive = programrig::driveOf(machine->document(), c.serial);
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), "ZKS1");
        const json state = drive.value("state", json::object());
        const json slots = state.value("slots", json::array());
        EXPECT_EQ(!slots.empty() && slots[0] == "ZKS3", c.waiting) << state.dump();
        EXPECT_EQ(state.value("nextSlot", 0) == 1, c.waiting) << state.dump();
    });
}

}  // namespace load_after_fault_test_file
