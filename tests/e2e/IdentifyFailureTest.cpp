// Drives whose identification fails while they are listed or just before their update: each is
// said to be a drive that could not be identified, never one with current firmware and never
// another maker's, and `load` sends it nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"
#include "tests/e2e/SharedRuns.h"

namespace identify_failure_test_file {

using programrig::Launch;
using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;

using programrig::kNotIdentified;
constexpr char kAdministrator[] = "Run the program as an administrator.";
constexpr char kCurrent[] = "current firmware as of this tool release";
constexpr char kForeign[] = "Drive is not a Quarnell SSD.";
constexpr int kNotIdentifiedExit = 1006 % 256;

// The lines of one listed entry, found by its device path: a drive that could not be identified
// has no serial number to head it.
std::string entryOf(const std::string& out, const std::string& devicePath)
{
    const auto at = out.find("DevicePath : " + devicePath + "\n");
    if (at == std::string::npos) return "<none>";
    const auto begin = out.rfind("\n\n", at);
    const auto end = out.find("\n\n", at);
    return out.substr(begin == std::string::npos ? 0 : begin + 2, end == std::string::npos ? end : end - begin);
}

// The status line of the update that follows the entry; "<no update>" when its turn ran none.
std::string turnOf(const std::string& out, const std::string& devicePath)
{
    const auto at = out.find("DevicePath : " + devicePath + "\n");
    if (at == std::string::npos) return "<none>";
    const auto next = out.find("DevicePath : ", at + 1);
    const auto updating = out.find("Updating firmware...", at);
    if (updating == std::string::npos || updating > next) return "<no update>";
    const auto line = out.find("\nStatus : ", updating);
    if (line == std::string::npos) return "<no update>";
    const auto start = line + 10;
    return out.substr(start, out.find('\n', start) - start);
}

// What `show` and then `load -force` made of a machine document, and the machine file after them.
struct ShowAndLoad {
    ProgramRun show;
    ProgramRun load;
    nlohmann::json after;
};

// An LSI drive whose Identify fails twice or for good is a case of its own and a road of every
// maker's drive: the two tests check the same runs, made once.
const ShowAndLoad& showAndLoad(const nlohmann::json& document, bool lsi)
{
    static programrig::SharedRuns<ShowAndLoad> runs;
    return runs.get(document.dump() + (lsi ? "\nlsi" : ""), [&] {
        auto machine = Machine::fromDocument(document);
        ShowAndLoad made;
        made.show = runByName(*machine, {"show"}, lsi);
        made.load = runByName(*machine, {"load", "-force"}, lsi);
        made.after = machine->document();
        return made;
    });
}

nlohmann::json& lsiDrive(nlohmann::json& document, int position)
{
    return document["lsiAdapter"]["controllers"][0]["physical"][position]["drive"];
}

// Behind the LSI adapter nothing but the drive's own answers says what it is: an identify that
// fails twice in a row while the drives are listed leaves a drive that could not be identified.
// Where the failures go on into the update's own identification, the update fails with 1006 and
// sends nothing; where they end, the update identifies the drive and runs.
TEST(IdentifyFailure, ALsiDriveWhoseIdentifyFailsTwiceIsNeitherCurrentNorForeign)
{
    struct Case {
        const char* label;
        int position;  // in the adapter's list
        const char* devicePath;
        nlohmann::json driveFault;
        nlohmann::json libraryFault;
        bool updated;  // the update's own identification succeeds
    } cases[] = {
        {"NVMe: Identify Controller fails twice", 1, "LSI14",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 0}, {"times", 2}}, nullptr, true},
        {"NVMe: Identify Controller fails for good", 1, "LSI14",
         {{"opcode", "0x06"}, {"subcode", 1}, {"after", 0}, {"times", 1000}}, nullptr, false},
        {"SATA: the library fails IDENTIFY DEVICE twice after the transport's test", 0, "LSI12", nullptr,
         {{"type", 6}, {"command", 2}, {"device", 12}, {"opcode", "0xEC"}, {"after", 1}, {"times", 2}, {"returnCode", 12}},
         false},
        {"SATA: the library fails IDENTIFY DEVICE for good after the transport's test", 0, "LSI12", nullptr,
         {{"type", 6}, {"command", 2}, {"device", 12}, {"opcode", "0xEC"}, {"after", 1}, {"returnCode", 12}}, false},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        nlohmann::json document = programrig::machineFile("app-lsi.json");
        nlohmann::json& drive = lsiDrive(document, c.position);
        const std::string serial = drive["serial"];
        if (!c.driveFault.is_null()) drive["faults"] = nlohmann::json::array({c.driveFault});
        if (!c.libraryFault.is_null()) document["lsiAdapter"]["faults"] = nlohmann::json::array({c.libraryFault});
        const ShowAndLoad& runs = showAndLoad(document, true);

        const ProgramRun& show = runs.show;
        EXPECT_NE(entryOf(show.out, c.devicePath).find("FirmwareUpdateAvailable : " + std::string(kNotIdentified)),
                  std::string::npos)
            << show.out;
        EXPECT_EQ(show.out.find(kCurrent), std::string::npos) << show.out;
        EXPECT_EQ(show.out.find(kForeign), std::string::npos) << show.out;

        const ProgramRun& load = runs.load;
        EXPECT_EQ(load.out.find(kForeign), std::string::npos) << load.out;
        EXPECT_EQ(load.out.find(kCurrent), std::string::npos) << load.out;
        if (c.updated) {
            EXPECT_EQ(load.code, 0) << load.out;
            EXPECT_EQ(programrig::runningFirmware(runs.after, serial), "ZKS3");
        } else {
            EXPECT_EQ(load.code, kNotIdentifiedExit) << load.out;
            EXPECT_EQ(turnOf(load.out, c.devicePath), kNotIdentified) << load.out;
            EXPECT_EQ(programrig::runningFirmware(runs.after, serial),
                      programrig::runningFirmware(programrig::machineFile("app-lsi.json"), serial));
        }
    });
}

// A disk that the system refused to open, or whose every transport failed, says nothing of its
// maker: it is told that it could not be identified, never that it is another maker's drive, so
// the run fails instead of ending well. Refused for want of rights, it says what to do. (Where a
// port reaches the disk's drive, as the inbox NVMe driver's does, the port's entry lists it.)
TEST(IdentifyFailure, ADiskThatCouldNotBeReadIsNotTakenForAnotherMakersDrive)
{
    struct Case {
        const char* label;
        const char* machine;
        const char* serial;
        nlohmann::json driveFault;
        nlohmann::json machineFault;
        const char* expected;
    } cases[] = {
        {"inbox AHCI: the disk's open is refused for want of rights", "app-ata.json", "QN545A000101", nullptr,
         {{"operation", "open"}, {"path", "\\\\.\\PHYSICALDRIVE0"}, {"error", 5}},
         "The drive could not be identified. Run the program as an administrator."},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults(c.machine, c.serial, c.driveFault, c.machineFault);
        const ProgramRun show = runByName(*machine, {"show"}, false);
        EXPECT_NE(entryOf(show.out, "\\\\.\\PHYSICALDRIVE0").find("FirmwareUpdateAvailable : " + std::string(c.expected)),
                  std::string::npos)
            << show.out;

        const ProgramRun load = runByName(*machine, {"load", "-force"}, false);
        EXPECT_NE(load.code, 0) << load.out;
        EXPECT_EQ(turnOf(load.out, "\\\\.\\PHYSICALDRIVE0"), c.expected) << load.out;
        // The open names the drive once, not also as a disk that could not be read.
        EXPECT_EQ(occurrences(load.out, "PHYSICALDRIVE0 could not be"), 0u) << load.out;
        EXPECT_EQ(occurrences(load.out, kForeign), 0u) << load.out;
    });
}

// Every road, an identify failing once, twice or for good from the first command on: a drive of
// the maker is never called current or foreign. It is updated, or the run fails and says the
// drive could not be identified.
TEST(IdentifyFailure, NoRoadCallsAMakersDriveCurrentOrForeignWhenItsIdentifyFails)
{
    struct Road {
        const char* machine;
        bool lsi;
        nlohmann::json original = nullptr;
        // Without the fault: the foreign drive and the drives the module finds current say so.
        std::string showBefore = {};
        std::string loadBefore = {};
        nlohmann::json updatedDocument = nullptr;
    };
    std::vector<Road> roads = {{"app-ata.json", false},      {"app-nvme.json", false}, {"app-scsi.json", false},
                               {"app-miniport.json", false}, {"app-qurx.json", false}, {"app-qurx-nvme.json", false},
                               {"app-lsi.json", true},       {"app-multi.json", false}};
    programrig::eachCase(roads, [](Road& road) {
        road.original = programrig::machineFile(road.machine);
        const ShowAndLoad& unfaulted = showAndLoad(road.original, road.lsi);
        road.showBefore = unfaulted.show.out;
        road.loadBefore = unfaulted.load.out;
        road.updatedDocument = unfaulted.after;
    });
    struct Cell {
        const Road* road;
        std::string serial;
        int times;
    };
    std::vector<Cell> cells;
    for (const auto& road : roads) {
        for (const std::string& serial : programrig::makersDrives(road.original)) {
            for (int times : {1, 2, 1000}) cells.push_back({&road, serial, times});
        }
    }
    programrig::eachCase(cells, [](const Cell& cell) {
        const Road& road = *cell.road;
        SCOPED_TRACE(std::string(road.machine) + " " + cell.serial + ", failing " + std::to_string(cell.times));
        nlohmann::json document = road.original;
        nlohmann::json& drive = programrig::driveIn(document, cell.serial);
        const std::string protocol = drive.value("protocol", "ATA");
        nlohmann::json fault = protocol == "NVMe"  ? nlohmann::json{{"opcode", "0x06"}, {"subcode", 1}}
                               : protocol == "ATA" ? nlohmann::json{{"opcode", "0xEC"}}
                                                   : nlohmann::json{{"opcode", "0x12"}, {"subcode", 0}};
        fault["after"] = 0;
        fault["times"] = cell.times;
        drive["faults"] = nlohmann::json::array({fault});
        const ShowAndLoad& runs = showAndLoad(document, road.lsi);
        const ProgramRun& show = runs.show;
        EXPECT_LE(occurrences(show.out, kCurrent), occurrences(road.showBefore, kCurrent)) << show.out;
        EXPECT_LE(occurrences(show.out, kForeign), occurrences(road.showBefore, kForeign)) << show.out;
        const ProgramRun& load = runs.load;
        EXPECT_LE(occurrences(load.out, kCurrent), occurrences(road.loadBefore, kCurrent)) << load.out;
        EXPECT_LE(occurrences(load.out, kForeign), occurrences(road.loadBefore, kForeign)) << load.out;
        // A drive that the unfaulted run updates and this one does not must fail the run.
        const bool updated = programrig::runningFirmware(runs.after, cell.serial) ==
                             programrig::runningFirmware(road.updatedDocument, cell.serial);
        if (!updated) {
            EXPECT_NE(load.code, 0) << load.out;
            EXPECT_NE(load.out.find(kNotIdentified), std::string::npos) << load.out;
        }
    });
}

}  // namespace identify_failure_test_file
