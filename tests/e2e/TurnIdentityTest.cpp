// Each drive's turn of `load` acts on the drive that its entry listed, wherever that drive
// stands at the turn's own rescan: a disk that could not be read at the listing and answers at
// the turn moves every later drive, and the entry's position then holds its neighbour. A drive
// that cannot be found again as exactly the listed one is sent nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace turn_identity_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;

constexpr char kListedDiskTwo[] = "SCSI\\Disk&Ven_&Prod_ORVIK_SLDZK512G\\4&706e293f&0&000200";
constexpr char kUnreadDiskTwo[] =
    "Error: SCSI\\DISK&VEN_&PROD_ORVIK_SLDZK512G\\4&706E293F&0&000200 could not be read: ";

// The part of `load`'s output from the entry that shows that device path to the next entry.
std::string turnAt(const std::string& out, const std::string& path)
{
    const auto line = out.find("DevicePath : " + path + "\n");
    if (line == std::string::npos) return {};
    const auto start = out.rfind("\n\n", line);
    const auto end = out.find("\n- ", line);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// app-twelve.json: disk 2 cannot be read at the listing and answers at the next scan; disk 5 is
// refused for good, so its entry is listed as a drive that could not be identified, at the
// position where disk 4 stands once disk 2 is back.
std::unique_ptr<Machine> diskTwoBackAndDiskFiveRefused()
{
    json document = programrig::machineFile("app-twelve.json");
    document["faults"] = json::array({
        // Twice: the listing asks a failed request once more.
        {{"operation", "SetupDiGetDeviceInterfaceDetailA"}, {"path", kListedDiskTwo}, {"error", 1117}, {"times", 2}},
        {{"operation", "open"}, {"path", "\\\\.\\PHYSICALDRIVE5"}, {"error", 5}},
    });
    return Machine::fromDocument(document);
}

// chipset-raid.json: the first remapped controller's Identify fails twice, so it is not listed
// and answers at the next scan, before the register-level drive that no road identifies.
std::unique_ptr<Machine> remappedDriveBack()
{
    return programrig::withFaults("chipset-raid.json", "QN860M000005",
                                  {{"opcode", "0x06"}, {"subcode", 1}, {"times", 2}});
}

TEST(TurnIdentity, AnUnidentifiedEntrysTurnNeverReachesTheDriveThatMovedIntoItsPlace)
{
    const struct Case {
        const char* label;
        std::unique_ptr<Machine> (*machine)();
        const char* unread;      // the start of the error of the device that answers again
        const char* backDrive;   // the drive behind it, not listed
        const char* entryPath;   // the unidentified entry's device path
        const char* entryDrive;  // the drive that entry stands for
        bool othersUpdated;      // every other drive is offered the update (the chipset's are current)
    } cases[] = {
        {"a disk back, another refused", diskTwoBackAndDiskFiveRefused, kUnreadDiskTwo, "QN545A000202",
         "\\\\.\\PHYSICALDRIVE5", "QN545A000205", true},
        {"a remapped controller back before the register-level drive", remappedDriveBack,
         "Error: \\\\.\\SCSI4:PATH0:TARGET1: could not be read: ", "QN860M000005", "\\\\.\\SCSI5:",
         "QN860X000007", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto machine = c.machine();
        const json before = machine->document();
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        const json after = machine->document();
        const auto sent = programrig::drivesSentFirmware(machine->journal());

        // The listing: the device named as unread, the other listed without a serial number.
        EXPECT_EQ(occurrences(load.out, c.unread), 1u) << load.out;
        EXPECT_EQ(programrig::entriesOf(load.out, c.backDrive), 0u) << load.out;
        EXPECT_EQ(programrig::entriesOf(load.out, c.entryDrive), 0u) << load.out;
        const std::string unidentified = turnAt(load.out, c.entryPath);
        ASSERT_FALSE(unidentified.empty()) << load.out;

        // Its turn is about its own drive alone, which cannot be identified: nothing is sent to
        // it, and no outcome of another drive stands under its entry.
        EXPECT_NE(unidentified.find("\nStatus : " + std::string(programrig::kNotIdentified)), std::string::npos)
            << unidentified;
        EXPECT_EQ(unidentified.find(programrig::kUpdated), std::string::npos) << unidentified;
        EXPECT_EQ(unidentified.find(programrig::kCurrent), std::string::npos) << unidentified;
        EXPECT_EQ(unidentified.find(programrig::kSuccessBanner), std::string::npos) << unidentified;
        EXPECT_FALSE(contains(sent, c.entryDrive));

        // Every drive the journal shows flashed was flashed under its own entry, and every
        // entry that says so was flashed; the drive that was not listed got no turn.
        EXPECT_FALSE(contains(sent, c.backDrive));
        for (const auto& serial : programrig::makersDrives(before)) {
            SCOPED_TRACE(serial);
            const bool updated = programrig::outcomeOfTurn(load.out, serial) == programrig::kUpdated;
            EXPECT_EQ(contains(sent, serial), updated) << load.out;
            EXPECT_EQ(programrig::runningFirmware(after, serial),
                      updated ? std::string("ZKS3") : programrig::runningFirmware(before, serial));
            if (serial != c.backDrive && serial != c.entryDrive) {
                EXPECT_EQ(programrig::entriesOf(load.out, serial), 1u) << load.out;
                EXPECT_EQ(updated, c.othersUpdated) << load.out;
            }
        }
        // The drive that could not be identified is the failure the user must act on.
        EXPECT_EQ(load.code, 1006 % 256) << load.out;
    }
}

}  // namespace turn_identity_test_file
