// One inventory per run, judged against the machine's own drives: every entry is one drive of
// the machine and no drive stands twice; a request that failed is said, never taken for the end
// of a list; a request that a retry or another road made up for leaves the list complete; and an
// answer whose records do not fit is refused rather than read into a drive that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"
#include "tests/e2e/SharedRuns.h"

namespace scan_inventory_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

// The serial numbers of the entries of a text listing, in order ("- <serial> -" headers, the
// "#2" of a second entry of the same serial number kept).
std::vector<std::string> entries(const std::string& out) {
    std::vector<std::string> serials;
    std::size_t at = 0;
    while ((at = out.find("\n- ", at)) != std::string::npos) {
        const std::size_t end = out.find(" -\n", at + 3);
        if (end == std::string::npos) break;
        serials.push_back(out.substr(at + 3, end - at - 3));
        at = end;
    }
    if (out.rfind("- ", 0) == 0) {
        const std::size_t end = out.find(" -\n");
        if (end != std::string::npos) serials.insert(serials.begin(), out.substr(2, end - 2));
    }
    return serials;
}

// The device paths a listing shows, in order.
std::vector<std::string> paths(const std::string& out) {
    std::vector<std::string> shown;
    std::size_t at = 0;
    const std::string key = "DevicePath : ";
    while ((at = out.find(key, at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        shown.push_back(out.substr(at + key.size(), end - at - key.size()));
        at = end;
    }
    return shown;
}

std::set<std::string> serialsOf(const json& machine) {
    std::set<std::string> serials;
    for (const auto& drive : programrig::drivesOf(machine)) serials.insert(drive.value("serial", std::string()));
    return serials;
}

// Every entry is a drive of the machine, none twice, and no device path the scan made up.
void expectEachEntryOneDriveOfTheMachine(const Machine& machine, const ProgramRun& run) {
    const std::set<std::string> known = serialsOf(machine.document());
    std::set<std::string> seen;
    for (const auto& serial : entries(run.out)) {
        EXPECT_EQ(known.count(serial), 1u) << "an entry that is no drive of the machine: " << serial << "\n" << run.out;
        EXPECT_TRUE(seen.insert(serial).second) << serial << " stands twice\n" << run.out;
    }
    for (const auto& path : paths(run.out)) {
        const auto kovald = path.find("Kovald:0x");
        if (kovald != std::string::npos) {
            EXPECT_EQ(path.substr(kovald + 9, 2), "86") << "a disk id not of the driver's form: " << path;
        }
    }
}

// The text listing of tests/machines/<name> without faults. The cells of several tests compare
// with the same machine's, so each is run once.
const std::string& cleanListing(const std::string& name) {
    static programrig::SharedRuns<std::string> listings;
    return listings.get(name, [&] { return runByName(*Machine::fromDocument(programrig::machineFile(name)), {"show"}).out; });
}

// The drives that the machine's own listing, without faults, offers a firmware: serial number to
// the firmware offered.
std::map<std::string, std::string> offeredUpdates(const std::string& name) {
    const std::string& shown = cleanListing(name);
    std::map<std::string, std::string> offered;
    for (const auto& serial : entries(shown)) {
        const std::string value = programrig::shownValue(shown, serial, "FirmwareUpdateAvailable");
        if (!value.empty() && value.size() <= 8) offered[serial] = value;
    }
    return offered;
}

// `load -force` judged by the machine after the run: exit 0 only with every offered drive on the
// firmware it was offered, 1008 only with a device named unread and an offered drive left as it
// was; nothing flashed twice, nothing flashed that was not offered.
void expectLoadJudgedByTheMachine(const Machine& machine, const ProgramRun& run,
                                  const std::map<std::string, std::string>& offered) {
    ASSERT_FALSE(offered.empty());
    const json after = machine.document();
    std::size_t updated = 0;
    for (const auto& [serial, firmware] : offered) {
        if (programrig::runningFirmware(after, serial) == firmware) ++updated;
    }
    if (run.code == 0) {
        EXPECT_EQ(updated, offered.size()) << "exit 0 with a drive left behind\n" << run.out;
    } else {
        EXPECT_EQ(run.code, programrig::kUnreadExit) << run.out;
        EXPECT_NE(run.out.find(" could not be "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(programrig::kIncomplete), std::string::npos) << run.out;
        EXPECT_LT(updated, offered.size()) << "1008 with every drive listed and updated\n" << run.out;
    }
    const auto sent = programrig::drivesSentFirmware(machine.journal());
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << run.out;
    for (const auto& serial : sent) EXPECT_EQ(offered.count(serial), 1u) << serial << " was flashed\n" << run.out;
}

json fault(const char* operation, int error, int times, const char* path = nullptr) {
    json f = {{"operation", operation}, {"error", error}};
    if (times != 0) f["times"] = times;
    if (path != nullptr) f["path"] = path;
    return f;
}

TEST(ScanInventory, APortWhoseRequestsFailedListsNoDriveOfAnotherRecordsBytes) {
    // The chipset RAID port's requests failing twice with an I/O error: no record size is taken
    // for another, so no drive is read out of another record's model bytes.
    auto machine = programrig::withFaults("chipset-raid.json", "", nullptr,
                                          fault("ioctl", 1117, 2, "\\\\.\\SCSI1:"));
    const ProgramRun shown = runByName(*machine, {"show"});
    expectEachEntryOneDriveOfTheMachine(*machine, shown);
    EXPECT_EQ(entries(shown.out).size(), 6u) << "six drives read an identity, the register-level one is an entry "
                                                "without one\n"
                                             << shown.out;
    EXPECT_EQ(programrig::entriesOf(shown.out, "QN860K000001"), 1u) << shown.out;
    EXPECT_EQ(shown.out.find("Invalid drive identifier"), std::string::npos) << shown.out;
}

TEST(ScanInventory, AFailedListingRequestIsSaidAndNeverTakenForTheEndOfTheList) {
    struct Case {
        const char* what;
        const char* machineName;
        json machineFault;
    };
    const Case cases[] = {
        {"the disk list, error 1", "app-ata.json", fault("SetupDiGetClassDevsA", 1, 1)},
        {"a member of the disk list, error 50", "app-ata.json", fault("SetupDiEnumDeviceInfo", 50, 1)},
        {"every open, error 1", "app-nvme.json", fault("open", 1, 0)},
        {"the SCSI device map refused once", "app-csmi.json",
         {{"operation", "RegOpenKey"}, {"path", "HARDWARE\\DEVICEMAP\\Scsi"}, {"error", 5}, {"times", 1}}},
        {"the CSMI port's open, error 1", "app-csmi.json", fault("open", 1, 0, "\\\\.\\SCSI2:")},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.what);
        auto machine = programrig::withFaults(c.machineName, "", nullptr, c.machineFault);
        const auto offered = offeredUpdates(c.machineName);
        const ProgramRun run = runByName(*machine, {"load", "-force"});
        expectLoadJudgedByTheMachine(*machine, run, offered);
        // Nothing was said and nothing left out with exit 0 before.
        EXPECT_FALSE(run.code == 0 && run.out.find("Firmware updated successfully") == std::string::npos) << run.out;
    });
}

TEST(ScanInventory, TheStorageSpacesPoolUnreadIsSaid) {
    // The pool's hidden member is found only through the storage management provider, which is
    // loaded from the system directory.
    const std::vector<std::string> clean = entries(cleanListing("discovery.json"));
    auto machine = programrig::withFaults("discovery.json", "", nullptr, fault("GetSystemDirectory", 1117, 0));
    const ProgramRun shown = runByName(*machine, {"show"});
    expectEachEntryOneDriveOfTheMachine(*machine, shown);
    ASSERT_LT(entries(shown.out).size(), clean.size()) << shown.out;
    EXPECT_EQ(shown.code, programrig::kUnreadExit) << shown.out;
    EXPECT_NE(shown.out.find(" could not be read: "), std::string::npos) << shown.out;
}

TEST(ScanInventory, TheAdapterLibraryFailingItsListsHidesNoDriveWithoutAWord) {
    struct Case {
        const char* what;
        json libraryFault;
    };
    const Case cases[] = {
        {"the controller list answers 3", {{"type", 0}, {"command", 3}, {"returnCode", 3}}},
        {"the physical list answers 3", {{"type", 1}, {"command", 4}, {"returnCode", 3}}},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.what);
        json document = programrig::machineFile("app-lsi.json");
        document["lsiAdapter"]["faults"] = json::array({c.libraryFault});
        auto machine = Machine::fromDocument(document);
        const ProgramRun shown = runByName(*machine, {"show"}, true);
        expectEachEntryOneDriveOfTheMachine(*machine, shown);
        EXPECT_EQ(shown.code, programrig::kUnreadExit) << shown.out;
        EXPECT_NE(shown.out.find(" could not be read: "), std::string::npos) << shown.out;
    });
}

// A machine with one fault, and the drive that the fault's device holds.
struct DriveCase {
    const char* what;
    const char* machineName;
    json machineFault;
    const char* serial;
};

TEST(ScanInventory, ADriveReachedTwoWaysIsOneEntry) {
    const DriveCase cases[] = {
        {"the card's component with its disk's open refused twice", "app-multi.json",
         fault("open", 5, 2, "\\\\.\\PHYSICALDRIVE1"), "QN8MC0000141-2"},
        {"one of nine controllers' disks failing its open twice", "health-states.json",
         fault("open", 1117, 2, "\\\\.\\PHYSICALDRIVE7"), "QN760H000013"},
        // The port entry took the controller of the service's first port, so the disk of its own
        // controller was not told to be its drive.
        {"one of nine controllers' disks refusing its open for good", "health-states.json",
         fault("open", 1460, 0, "\\\\.\\PHYSICALDRIVE7"), "QN760H000013"},
        {"the look-alike beside the card's components refusing its open for good", "app-multi.json",
         fault("open", 1460, 0, "\\\\.\\PHYSICALDRIVE2"), "QN8MC0000141X"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.what);
        auto machine = programrig::withFaults(c.machineName, "", nullptr, c.machineFault);
        const ProgramRun shown = runByName(*machine, {"show"});
        expectEachEntryOneDriveOfTheMachine(*machine, shown);
        EXPECT_EQ(programrig::entriesOf(shown.out, c.serial), 1u) << shown.out;
        EXPECT_EQ(shown.out.find(programrig::kNotIdentified), std::string::npos) << shown.out;
        EXPECT_EQ(entries(shown.out).size(), serialsOf(machine->document()).size()) << shown.out;
        EXPECT_EQ(shown.code, 0) << shown.out;
    });
}

// The interface paths of the look-alike's disk (app-multi.json) and of the third NVMe controller's disk
// (health-states.json).
const char* const kLookAlikeDisk =
    "\\\\?\\scsi#disk&ven_nvme&prod_orvik_sldzk1t0#4&c351a8ef&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const char* const kThirdControllerDisk =
    "\\\\?\\scsi#disk&ven_nvme&prod_orvik_ssdmd1080g#4&e64e766e&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

TEST(ScanInventory, ADiskWhoseOwnRoadFailedIsTheDriveItsControllersPortLists) {
    const DriveCase cases[] = {
        {"a controller's only disk refusing its open for good", "health-states.json",
         fault("open", 5, 0, kThirdControllerDisk), "QN760H000013"},
        {"the look-alike's disk failing its open for good beside the card's components", "app-multi.json",
         fault("open", 1117, 0, kLookAlikeDisk), "QN8MC0000141X"},
        // Two drives behind one chipset RAID port: the disk's instance names its address.
        {"the second drive of a RAID port without its interface detail", "chipset-raid.json",
         fault("SetupDiGetDeviceInterfaceDetailA", 21, 0,
               "SCSI\\DISK&VEN_NVME&PROD_ORVIK_QN860_NVME\\4&74C053EA&0&000100"),
         "QN860K000002"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> clean = entries(cleanListing(c.machineName));
        auto machine = programrig::withFaults(c.machineName, "", nullptr, c.machineFault);
        const ProgramRun shown = runByName(*machine, {"show"});
        expectEachEntryOneDriveOfTheMachine(*machine, shown);
        EXPECT_EQ(shown.code, 0) << shown.out;
        EXPECT_EQ(shown.out.find(" could not be read: "), std::string::npos) << shown.out;
        const std::vector<std::string> listed = entries(shown.out);
        EXPECT_EQ(std::set<std::string>(clean.begin(), clean.end()), std::set<std::string>(listed.begin(), listed.end()))
            << shown.out;
        EXPECT_EQ(programrig::entriesOf(shown.out, c.serial), 1u) << shown.out;
    });
}

TEST(ScanInventory, TheDriveOfADiskThatFailedIsUpdatedThroughItsPortOnItsTurn) {
    auto machine = programrig::withFaults("app-multi.json", "", nullptr, fault("open", 1117, 0, kLookAlikeDisk));
    const auto offered = offeredUpdates("app-multi.json");
    const ProgramRun run = runByName(*machine, {"load", "-force"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(programrig::outcomeOfTurn(run.out, "QN8MC0000141X"), programrig::kUpdated) << run.out;
    expectLoadJudgedByTheMachine(*machine, run, offered);
}

TEST(ScanInventory, APositionAfterADiskReadAtItsPortSendsNothing) {
    // The card's component -2 listed through its port stands after the look-alike, which the
    // user's listing showed at position 2.
    auto machine = programrig::withFaults(
        "app-multi.json", "", nullptr,
        fault("SetupDiEnumDeviceInterfaces", 1, 0, "SCSI\\DISK&VEN_NVME&PROD_ORVIK_SLD02MC1T0\\4&E88659F8&0&000000"));
    const ProgramRun shown = runByName(*machine, {"show"});
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_EQ(programrig::entriesOf(shown.out, "QN8MC0000141-2"), 1u) << shown.out;
    const ProgramRun run = runByName(*machine, {"load", "-force", "-ssd", "2"});
    EXPECT_EQ(run.code, programrig::kUnreadExit) << run.out;
    EXPECT_NE(run.out.find("SCSI\\DISK&VEN_NVME&PROD_ORVIK_SLD02MC1T0\\4&E88659F8&0&000000 could not be read"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(programrig::drivesSentFirmware(machine->journal()).empty()) << run.out;
}

TEST(ScanInventory, ADiskThatCannotBeToldToBeAListedDriveStaysUnread) {
    // The port's driver unread, its entry is told no controller: nothing ties the disk to it, and
    // the key that would have is named too.
    json document = programrig::machineFile("health-states.json");
    document["faults"] = json::array({fault("open", 1117, 0, kThirdControllerDisk),
                                      {{"operation", "RegOpenKey"},
                                       {"path", "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 3"},
                                       {"error", 1117}}});
    auto machine = Machine::fromDocument(document);
    const ProgramRun shown = runByName(*machine, {"show"});
    expectEachEntryOneDriveOfTheMachine(*machine, shown);
    EXPECT_EQ(shown.code, programrig::kUnreadExit) << shown.out;
    EXPECT_NE(shown.out.find("4&e64e766e&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b} could not be read: "),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 3 could not be read: "), std::string::npos)
        << shown.out;
    EXPECT_EQ(programrig::entriesOf(shown.out, "QN760H000013"), 1u) << shown.out;
}

TEST(ScanInventory, APortEntryLeftWithoutItsControllerNamesTheKeyThatFailed) {
    struct Case {
        const char* what;
        const char* machineName;
        json faults;
        const char* unread;  // the key the program must name
    };
    const json portOne = {{"operation", "RegOpenKey"}, {"path", "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1"},
                          {"error", 21}};
    const Case cases[] = {
        {"a chipset RAID port's key refused for good", "chipset-raid.json", json::array({portOne}),
         "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1"},
        // The disk of the port's first drive failing too: the drive is still listed once, at its port.
        {"the same beside the port's first disk failing its open", "chipset-raid.json",
         json::array({portOne, fault("open", 1, 0,
                                     "\\\\?\\scsi#disk&ven_nvme&prod_orvik_qn860_nvme#4&9b4ae9f4&0&000000#"
                                     "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}")}),
         "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1"},
        {"the chipset RAID service's instance list unreadable", "chipset-raid.json",
         json::array({{{"operation", "RegOpenKey"}, {"path", "SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Enum"},
                       {"error", 1117}}}),
         "SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Enum"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.what);
        json document = programrig::machineFile(c.machineName);
        const std::vector<std::string> clean = entries(cleanListing(c.machineName));
        document["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        const ProgramRun shown = runByName(*machine, {"show"});
        expectEachEntryOneDriveOfTheMachine(*machine, shown);
        const std::vector<std::string> listed = entries(shown.out);
        EXPECT_EQ(std::set<std::string>(clean.begin(), clean.end()), std::set<std::string>(listed.begin(), listed.end()))
            << shown.out;
        EXPECT_EQ(shown.code, programrig::kUnreadExit) << shown.out;
        EXPECT_NE(shown.out.find(std::string(c.unread) + " could not be read: "), std::string::npos) << shown.out;
    });
}

TEST(ScanInventory, ARequestThatARetryMadeUpForLeavesTheListComplete) {
    // One request of the NVMe port failing once: the drive is listed and updated, and the port is
    // not called unread.
    auto machine = programrig::withFaults("app-nvme.json", "", nullptr, fault("ioctl", 1117, 1, "\\\\.\\SCSI0:"));
    const auto offered = offeredUpdates("app-nvme.json");
    const ProgramRun run = runByName(*machine, {"load", "-force"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.find(" could not be read: "), std::string::npos) << run.out;
    expectLoadJudgedByTheMachine(*machine, run, offered);
}

TEST(ScanInventory, ARegisterLevelPortThatAnsweredAtARemappedAddressIsListed) {
    // The register-level port's Identify (E0002018) said twice that its driver did not know it,
    // or failed twice; the road answered a moment later at the addresses of the remap masks,
    // which it cannot tell apart: it is the port's own controller, listed once at the port.
    const int returnCodes[] = {1, 4};
    programrig::eachCase(returnCodes, [](int returnCode) {
        SCOPED_TRACE(returnCode);
        json document = programrig::machineFile("chipset-raid.json");
        document["controllers"][4]["settings"]["faults"] =
            json::array({{{"controlCode", 0xE0002018u}, {"returnCode", returnCode}, {"times", 2}}});
        auto machine = Machine::fromDocument(document);
        const ProgramRun shown = runByName(*machine, {"show"});
        expectEachEntryOneDriveOfTheMachine(*machine, shown);
        EXPECT_EQ(shown.code, 0) << shown.out;
        const auto shownPaths = paths(shown.out);
        EXPECT_EQ(std::count(shownPaths.begin(), shownPaths.end(), "\\\\.\\SCSI5:"), 1) << shown.out;
        EXPECT_EQ(shownPaths.size(), 7u) << shown.out;
        EXPECT_EQ(shown.out.find(" could not be read: "), std::string::npos) << shown.out;
    });
}

}  // namespace scan_inventory_test_file
