// Every drive the scan meets is listed once or said: a disk that could not be opened or addressed
// is one entry with its port's drive, a drive read without any identity is not called current,
// and a run for a drive that was not found names what the scan could not read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace every_drive_said_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::entriesOf;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;

using programrig::kNotIdentified;
using programrig::kUpdated;
using programrig::kCurrent;
constexpr char kInvalidIdentifier[] = "Invalid drive identifier";
constexpr char kNotFound[] = "Error: Provided device ID is invalid. Device could not be found.";
constexpr char kIncomplete[] =
    "Error: Some drives or controllers could not be read; the list of drives is incomplete.";
constexpr int kUnreadExit = 1008 % 256;
constexpr int kNotIdentifiedExit = 1006 % 256;

json openFault(const char* path, int error, int times)
{
    json fault = {{"operation", "open"}, {"error", error}};
    if (path != nullptr) fault["path"] = path;
    if (times != 0) fault["times"] = times;
    return fault;
}

std::string textOfTimes(int times)
{
    return times == 0 ? std::string("for good") : std::to_string(times) + " time(s)";
}

// The drives of the chipset RAID machine's visible disks made ones that need the module's update,
// so that the updates show which entry reached them; its register-level port, whose drive reads
// no identity, is left out.
json chipsetRaidNeedingUpdates()
{
    json document = programrig::machineFile("chipset-raid.json");
    json disks = json::array();
    for (auto& disk : document["disks"]) {
        json& drive = disk["drive"];
        if (drive["serial"] == "QN860X000007") continue;
        if (drive["serial"] == "QN860K000002" || drive["serial"] == "QN860Q000004") {
            drive["model"] = "ORVIK SLDZK1T0";
            drive["firmware"] = "ZKS1";
            drive["firmwareFamily"] = "Saldrick";
            drive["nvme"]["vendor"] = true;
            drive["nvme"]["marketingName"] = "Orvik Quarnell 760 NVMe SSD";
            drive["nvme"]["commandEffects"] = {{"0xC2", "0x00000001"}};
        }
        disks.push_back(disk);
    }
    document["disks"] = disks;
    return document;
}

const std::vector<std::string> kChipsetSerials = {"QN860K000001", "QN860K000002", "QN860K000003",
                                                  "QN860Q000004", "QN860M000005", "QN860M000006"};

// The first disk's open fails twice or for good (refused or an I/O error): its drive is listed
// once, through the port that reaches it, and updated there; the run ends as one without fault.
TEST(EveryDriveSaid, ADiskThatCannotBeOpenedIsOneEntryWithItsPortsDrive)
{
    const struct Road {
        const char* label;
        const char* file;
        std::vector<std::string> serials;  // every drive of the machine
        std::vector<std::string> updated;
    } roads[] = {
        {"inbox NVMe driver", "app-nvme.json", {"QN760B000102"}, {"QN760B000102"}},
        {"the maker's miniport driver", "app-miniport.json", {"QN860C000104"}, {"QN860C000104"}},
        // The components are current; only the drive beside them needs the update.
        {"multi-component card", "app-multi.json", {"QN8MC0000141-1", "QN8MC0000141-2", "QN8MC0000141X"},
         {"QN8MC0000141X"}},
    };
    struct Cell {
        const Road* road;
        int error;
        int times;
    };
    std::vector<Cell> cells;
    for (const auto& road : roads) {
        for (int error : {5, 1117}) {
            for (int times : {2, 0}) cells.push_back({&road, error, times});
        }
    }
    programrig::eachCase(cells, [](const Cell& cell) {
        const Road& road = *cell.road;
        SCOPED_TRACE(std::string(road.label) + ", error " + std::to_string(cell.error) + " " + textOfTimes(cell.times));
        json document = programrig::machineFile(road.file);
        document["faults"] = json::array({openFault("\\\\.\\PHYSICALDRIVE0", cell.error, cell.times)});
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(load.out.find(kInvalidIdentifier), std::string::npos) << load.out;
        for (const auto& serial : road.serials) EXPECT_EQ(entriesOf(load.out, serial), 1u) << serial << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), road.updated);
        for (const auto& serial : road.updated) {
            EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), kUpdated) << load.out;
            EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS3") << serial;
        }
    });
}

// On the chipset RAID driver's roads (its disk interface, and its own NVMe interface), disks
// whose address cannot be read are the drives the port lists at their places: each drive is
// listed once and updated through the port.
TEST(EveryDriveSaid, AChipsetRaidDiskWithoutItsAddressIsOneEntryWithThePortsDrive)
{
    const int timesOfFault[] = {2, 0};
    programrig::eachCase(timesOfFault, [](int times) {
        SCOPED_TRACE("the address failing " + textOfTimes(times));
        json document = chipsetRaidNeedingUpdates();
        json fault = {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"error", 1117}};
        if (times != 0) fault["times"] = times;
        document["faults"] = json::array({fault});
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(load.out.find(kInvalidIdentifier), std::string::npos) << load.out;
        for (const auto& serial : kChipsetSerials) EXPECT_EQ(entriesOf(load.out, serial), 1u) << serial << load.out;
        for (const char* serial : {"QN860K000002", "QN860Q000004"}) {
            EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), kUpdated) << load.out;
            EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS3") << serial;
        }
    });
}

// A disk that never opens, below a port whose driver lists two drives, and whose device instance
// names no place: nothing shows which of them it is, so it is said as a disk that could not be
// read, and each drive stays listed once.
TEST(EveryDriveSaid, ADiskThatCannotBeToldApartFromThePortsDrivesIsSaidAsUnread)
{
    json document = chipsetRaidNeedingUpdates();
    for (auto& disk : document["disks"]) {
        if (disk["drive"]["serial"] == "QN860K000002") disk["instanceId"] = "SCSI\\DISK&VEN_NVME&PROD_ORVIK_QN860\\4&74C053EA&0";
    }
    document["faults"] = json::array({openFault("\\\\.\\PHYSICALDRIVE1", 1117, 0)});
    auto machine = Machine::fromDocument(document);
    const ProgramRun load = runByName(*machine, {"load", "-force"});
    EXPECT_EQ(load.code, kUnreadExit) << load.out;
    EXPECT_EQ(occurrences(load.out, "Error: \\\\.\\PHYSICALDRIVE1 could not be read: "), 1u) << load.out;
    EXPECT_EQ(occurrences(load.out, kIncomplete), 1u) << load.out;
    EXPECT_EQ(occurrences(load.out, "DevicePath : "), kChipsetSerials.size()) << load.out;
    for (const auto& serial : kChipsetSerials) EXPECT_EQ(entriesOf(load.out, serial), 1u) << serial << load.out;
    EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN860K000002"), "ZKS3");
}

// The drive the register-level road reaches reads no serial number, model or revision: `show`
// lists it as a drive that could not be identified, and `load` fails its turn and sends nothing.
TEST(EveryDriveSaid, ARegisterLevelDriveWithoutIdentityIsNeverCurrent)
{
    constexpr char kPortPath[] = "DevicePath : \\\\.\\SCSI5:\n";
    json document = programrig::machineFile("chipset-raid.json");
    programrig::driveIn(document, "QN860X000007")["firmware"] = "ZKS1";
    auto machine = Machine::fromDocument(document);
    // What follows the port's entry up to the next blank line (show) or the end (its turn is last).
    const auto afterPort = [&](const std::string& out, const std::string& end) {
        const auto at = out.find(kPortPath);
        return at == std::string::npos ? std::string() : out.substr(at, out.find(end, at) - at);
    };

    const ProgramRun show = runByName(*machine, {"show"});
    EXPECT_EQ(show.code, 0) << show.out;
    const std::string entry = afterPort(show.out, "\n\n");
    EXPECT_NE(entry.find(std::string("FirmwareUpdateAvailable : ") + kNotIdentified), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find(kCurrent, show.out.find(kPortPath)), std::string::npos) << show.out;

    const ProgramRun load = runByName(*machine, {"load", "-force"});
    EXPECT_EQ(load.code, kNotIdentifiedExit) << load.out;
    const std::string turn = afterPort(load.out, "\n- ");
    EXPECT_NE(turn.find(std::string("Status : ") + kNotIdentified), std::string::npos) << load.out;
    EXPECT_EQ(turn.find(kCurrent), std::string::npos) << load.out;
    EXPECT_TRUE(programrig::drivesSentFirmware(machine->journal()).empty());
    EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN860X000007"), "ZKS1");
}

// A selector that names no drive found, in a scan that could not read some disk or controller:
// the run names each of them and ends with 1008, not with "not found"; with nothing unread, the
// unknown drive is still not found.
TEST(EveryDriveSaid, ASelectorThatFindsNoDriveNamesWhatTheScanCouldNotRead)
{
    json refused = programrig::machineFile("app-nvme.json");
    refused["faults"] = json::array({openFault(nullptr, 5, 0)});
    json csmi = programrig::machineFile("app-csmi.json");
    csmi["controllers"][1]["settings"]["csmi"]["faults"] =
        json::array({{{"signature", "CSMIARY"}, {"controlCode", 10}, {"error", 1117}}});
    const struct Case {
        const char* label;
        json document;
        std::vector<std::string> arguments;
        const char* said;  // a part of the unread device's error
    } cases[] = {
        {"every open refused, show by index", refused, {"show", "-ssd", "0"}, "could not be opened: administrator"},
        {"every open refused, load by index", refused, {"load", "-force", "-ssd", "0"}, "could not be opened: administrator"},
        {"every open refused, load by serial", refused, {"load", "-force", "-ssd", "QN760B000102"},
         "could not be opened: administrator"},
        {"a CSMI controller failing, show a member", csmi, {"show", "-ssd", "QN545R000121"},
         "Error: \\\\.\\SCSI2: could not be read: "},
        {"a CSMI controller failing, load a member", csmi, {"load", "-force", "-ssd", "QN545R000121"},
         "Error: \\\\.\\SCSI2: could not be read: "},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = Machine::fromDocument(c.document);
        const ProgramRun run = runByName(*machine, c.arguments);
        EXPECT_EQ(run.code, kUnreadExit) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kNotFound), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kInvalidIdentifier), std::string::npos) << run.out;
        EXPECT_TRUE(programrig::drivesSentFirmware(machine->journal()).empty());
    });

    auto plain = std::make_unique<Machine>("app-nvme.json");
    const ProgramRun show = runByName(*plain, {"show", "-ssd", "3"});
    EXPECT_EQ(show.code, 2) << show.out;
    EXPECT_NE(show.out.find(std::string("Error: ") + kInvalidIdentifier), std::string::npos) << show.out;
    const ProgramRun load = runByName(*plain, {"load", "-force", "-ssd", "3"});
    EXPECT_EQ(load.code, 7) << load.out;
    EXPECT_NE(load.out.find(kNotFound), std::string::npos) << load.out;
}

}  // namespace every_drive_said_test_file
