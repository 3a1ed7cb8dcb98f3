// A drive whose disk's SCSI address cannot be read (IOCTL_SCSI_GET_ADDRESS fails) is still one
// drive: its port's controller names it by its serial number and model, so it is listed once,
// under its own serial number, and updated through that one entry.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace one_entry_test_file {

using nlohmann::json;
using programrig::Launch;
using programrig::Machine;
using programrig::entriesOf;
using programrig::occurrences;
using programrig::outcomeOfTurn;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;

using programrig::kNotIdentified;
using programrig::kUpdated;
constexpr char kPortPath[] = "DevicePath : \\\\.\\SCSI";

// How IOCTL_SCSI_GET_ADDRESS fails: its first two calls (the disk's reading and the finder's
// second try), every call, or every call from the scan before the drive's own update on.
const struct AddressFault {
    const char* label;
    json fault;  // null: no fault
} kAddressFaults[] = {
    {"the address failing twice", {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"error", 1117}, {"times", 2}}},
    {"the address never read", {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"error", 1117}}},
    {"the address no longer read from the update on",
     {{"operation", "ioctl"}, {"ioctl", "0x41018"}, {"error", 1117}, {"after", 2}}},
};

std::unique_ptr<Machine> withFault(const char* file, const char* kernel, const json& fault)
{
    json document = programrig::machineFile(file);
    if (kernel != nullptr) document["kernelVersion"] = kernel;
    if (!fault.is_null()) document["faults"] = json::array({fault});
    return Machine::fromDocument(document);
}

TEST(OneEntry, ADriveWhoseAddressCannotBeReadIsListedOnceAndUpdatedThroughThatEntry)
{
    const struct Road {
        const char* label;
        const char* file;
        const char* kernel;
        const char* serial;
    } roads[] = {
        {"inbox NVMe driver", "app-nvme.json", nullptr, "QN760B000102"},
        {"inbox NVMe driver on the older kernel", "app-nvme.json", "10.0.10240.16384", "QN760B000102"},
        {"the maker's miniport driver", "app-miniport.json", nullptr, "QN860C000104"},
    };
    // Each road with each fault: the listing, then every drive and the drive selected by the
    // serial number that `show` printed, each on a machine of its own.
    struct Cell {
        const Road* road;
        const AddressFault* fault;
        std::vector<std::string> arguments;  // empty: the listing
    };
    std::vector<Cell> cells;
    for (const auto& road : roads) {
        for (const auto& fault : kAddressFaults) {
            for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"load", "-force"},
                                                       {"load", "-force", "-ssd", road.serial}})
                cells.push_back({&road, &fault, arguments});
        }
    }
    programrig::eachCase(cells, [](const Cell& cell) {
        const Road& road = *cell.road;
        SCOPED_TRACE(std::string(road.label) + ", " + cell.fault->label +
                     (cell.arguments.empty() ? std::string(", show") : ", " + cell.arguments.back()));
        auto machine = withFault(road.file, road.kernel, cell.fault->fault);
        if (cell.arguments.empty()) {
            const ProgramRun show = runByName(*machine, {"show"});
            EXPECT_EQ(show.code, 0) << show.out;
            EXPECT_EQ(entriesOf(show.out, road.serial), 1u) << show.out;
            EXPECT_EQ(show.out.find(kNotIdentified), std::string::npos) << show.out;
            EXPECT_EQ(show.out.find(kPortPath), std::string::npos) << show.out;
            EXPECT_EQ(programrig::shownValue(show.out, road.serial, "SerialNumber"), road.serial);
            EXPECT_EQ(programrig::shownValue(show.out, road.serial, "FirmwareUpdateAvailable"), "ZKS3");
            return;
        }
        const ProgramRun load = runByName(*machine, cell.arguments);
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(entriesOf(load.out, road.serial), 1u) << load.out;
        EXPECT_EQ(outcomeOfTurn(load.out, road.serial), kUpdated) << load.out;
        EXPECT_EQ(load.out.find("Invalid drive identifier"), std::string::npos) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), std::vector<std::string>{road.serial});
        EXPECT_EQ(programrig::runningFirmware(machine->document(), road.serial), "ZKS3");
    });
}

// The card's components and the drive beside them: with the addresses of the disks unread, each
// is listed once, and a selected component brings in the other one as it does without the fault.
TEST(OneEntry, ACardWhoseAddressesCannotBeReadIsListedAndUpdatedAsWithoutTheFault)
{
    const std::vector<std::string> serials = {"QN8MC0000141-1", "QN8MC0000141-2", "QN8MC0000141X"};
    const struct Command {
        std::vector<std::string> arguments;
        std::vector<std::string> turns;
        std::vector<std::string> updated;
    } commands[] = {
        // The components are current for the module; only the drive beside them needs ZKS3.
        {{"load", "-force", "-ssd", "QN8MC0000141-1"}, {"QN8MC0000141-1", "QN8MC0000141-2"}, {}},
        {{"load", "-force", "-ssd", "QN8MC0000141X"}, {"QN8MC0000141X"}, {"QN8MC0000141X"}},
        {{"load", "-force"}, serials, {"QN8MC0000141X"}},
    };
    std::vector<AddressFault> faults(std::begin(kAddressFaults), std::end(kAddressFaults));
    faults.push_back({"no fault", nullptr});
    // Each fault with the listing (no command) and each command, on a machine of its own.
    struct Cell {
        const AddressFault* fault;
        const Command* command;  // null: the listing
    };
    std::vector<Cell> cells;
    for (const auto& fault : faults) {
        cells.push_back({&fault, nullptr});
        for (const auto& command : commands) cells.push_back({&fault, &command});
    }
    programrig::eachCase(cells, [&](const Cell& cell) {
        SCOPED_TRACE(std::string(cell.fault->label) + ", " +
                     (cell.command == nullptr ? std::string("show") : cell.command->arguments.back()));
        auto machine = withFault("app-multi.json", nullptr, cell.fault->fault);
        if (cell.command == nullptr) {
            const ProgramRun show = runByName(*machine, {"show"});
            EXPECT_EQ(show.code, 0) << show.out;
            for (const auto& serial : serials) EXPECT_EQ(entriesOf(show.out, serial), 1u) << serial << show.out;
            EXPECT_EQ(show.out.find(kNotIdentified), std::string::npos) << show.out;
            EXPECT_EQ(show.out.find(kPortPath), std::string::npos) << show.out;
            return;
        }
        const Command& command = *cell.command;
        const ProgramRun load = runByName(*machine, command.arguments);
        EXPECT_EQ(load.code, 0) << load.out;
        std::vector<std::string> turns;
        for (const auto& serial : serials) {
            EXPECT_LE(entriesOf(load.out, serial), 1u) << serial << load.out;
            if (entriesOf(load.out, serial) != 0) turns.push_back(serial);
        }
        EXPECT_EQ(turns, command.turns) << load.out;
        EXPECT_EQ(load.out.find(kNotIdentified), std::string::npos) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), command.updated);
        for (const auto& serial : serials) {
            const bool updated = !command.updated.empty() && command.updated.front() == serial;
            EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), updated ? "ZKS3" : "ZKS1") << serial;
        }
    });
}

}  // namespace one_entry_test_file
