// Scan requests that fail for another reason than that nothing of their kind is there: the
// device list, a disk's interface, the adapter library's lists, a remapped controller, a port's
// open and a CSMI driver request. Each is named as a device that could not be read, and the run
// ends with an error instead of leaving drives out without a word.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ProgramRig.h"

namespace scan_request_failure_test_file {

using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;

using programrig::kIncomplete;
using programrig::kUnreadExit;

bool listed(const std::string& out, const std::string& serial) {
    return occurrences(out, "- " + serial + " -") == 1;
}

struct Case {
    const char* what;
    std::unique_ptr<Machine> (*machine)();
    bool lsi;
    // The error's start: "Error: " and the name of what could not be read.
    const char* unread;
    // A drive the failure hides, and one it leaves listed ("" for none).
    const char* hidden;
    const char* stillListed;
    // The exit status of `load -force`: 1008, unless a listed drive's update fails on its own
    // (chipset-raid.json's register-level drive cannot be identified), whose status then stands.
    int loadExit = kUnreadExit;
};

std::unique_ptr<Machine> diskListTwice() {
    return programrig::withFaults("app-ata.json", "", nullptr,
                                  {{"operation", "SetupDiGetClassDevsA"}, {"error", 13}, {"times", 2}});
}

std::unique_ptr<Machine> makersInterfaceDetail() {
    return programrig::withFaults("app-ata.json", "", nullptr,
                                  {{"operation", "SetupDiGetDeviceInterfaceDetailA"},
                                   {"path", "SCSI\\Disk&Ven_&Prod_ORVIK_SLDZK512G\\4&706e293f&0&000000"},
                                   {"error", 1117}});
}

std::unique_ptr<Machine> lsiPhysicalListTwice() {
    nlohmann::json document = programrig::machineFile("app-lsi.json");
    document["lsiAdapter"]["faults"] =
        nlohmann::json::array({{{"type", 1}, {"command", 4}, {"returnCode", 12}, {"times", 2}}});
    return Machine::fromDocument(document);
}

std::unique_ptr<Machine> remappedIdentifyTwice() {
    return programrig::withFaults("chipset-raid.json", "QN860M000005",
                                  {{"opcode", "0x06"}, {"subcode", 1}, {"times", 2}});
}

std::unique_ptr<Machine> chipsetPortOpen() {
    return programrig::withFaults("chipset-raid.json", "", nullptr,
                                  {{"operation", "open"}, {"path", "\\\\.\\SCSI2:"}, {"error", 1117}});
}

std::unique_ptr<Machine> csmiDriverRequestTwice() {
    nlohmann::json document = programrig::machineFile("app-csmi.json");
    document["controllers"][1]["settings"]["csmi"]["faults"] = nlohmann::json::array(
        {{{"signature", "CSMIALL"}, {"controlCode", 1}, {"error", 1117}, {"times", 2}}});
    return Machine::fromDocument(document);
}

// chipset-raid.json with one fault in a controller's own faults (its place in `controllers`).
std::unique_ptr<Machine> chipsetControllerFault(std::size_t controller, const nlohmann::json& fault) {
    nlohmann::json document = programrig::machineFile("chipset-raid.json");
    document["controllers"][controller]["settings"]["faults"] = nlohmann::json::array({fault});
    return Machine::fromDocument(document);
}

std::unique_ptr<Machine> kovaldRequestNotKnown() {
    // The disk interface answers its other requests, then says it does not know the spare
    // disks' count (E0002028), for good.
    return chipsetControllerFault(0, {{"controlCode", 0xE0002028u}, {"returnCode", 3}});
}

std::unique_ptr<Machine> remappedIdentifyForGood() {
    // Through the chipset RAID driver, a command the drive never completes answers 4.
    return programrig::withFaults("chipset-raid.json", "QN860M000005",
                                  {{"opcode", "0x06"}, {"subcode", 1}, {"action", "timeout"}, {"times", 1000000}});
}

std::unique_ptr<Machine> csmiPhyCountPastTheAnswer() {
    nlohmann::json document = programrig::machineFile("app-csmi.json");
    document["controllers"][1]["settings"]["csmi"]["phys"] = 40;
    return Machine::fromDocument(document);
}

std::unique_ptr<Machine> lsiLogicalCountPastTheAnswer() {
    nlohmann::json document = programrig::machineFile("app-lsi.json");
    document["lsiAdapter"]["faults"] = nlohmann::json::array({{{"type", 1}, {"command", 0x0D}, {"count", 100000}}});
    return Machine::fromDocument(document);
}

TEST(ScanRequestFailure, EachFailedRequestNamesWhatItCouldNotReadAndTheRunFails) {
    const Case cases[] = {
        {"the disk list fails twice (asked once more, it fails again)", diskListTwice, false,
         "Error: The device list GUID_DEVINTERFACE_DISK could not be read: ", "QN545A000101", ""},
        {"the maker's disk interface detail fails", makersInterfaceDetail, false,
         "Error: SCSI\\DISK&VEN_&PROD_ORVIK_SLDZK512G\\4&706E293F&0&000000 could not be read: ",
         "QN545A000101", "K2X000000005"},
        {"the adapter library's physical list fails twice (asked once more, it fails again)", lsiPhysicalListTwice, true,
         "Error: LSI controller 3 could not be read: ", "QN545L000131", ""},
        // The remapped drive answers again at a turn's rescan and takes the position where the
        // register-level drive was listed; that drive's turn still acts on it alone, and it cannot
        // be identified.
        {"a remapped controller's Identify fails twice", remappedIdentifyTwice, false,
         "Error: \\\\.\\SCSI4:PATH0:TARGET1: could not be read: ", "QN860M000005", "QN860M000006", 1006 % 256},
        {"a chipset RAID port fails to open", chipsetPortOpen, false,
         "Error: \\\\.\\SCSI2: could not be read: ", "QN860K000003", "QN860K000001", 1006 % 256},
        {"the CSMI driver request fails twice (asked once more, it fails again)", csmiDriverRequestTwice, false,
         "Error: \\\\.\\SCSI2: could not be read: ", "QN545R000121", "K2X000000005"},
        // A driver that answered requests of an interface and then says it does not know one of
        // them failed that request; the drives it would have named are not there for nothing.
        {"the chipset RAID disk interface says it does not know one of its requests", kovaldRequestNotKnown, false,
         "Error: \\\\.\\SCSI1: could not be read: ", "QN860K000001", "QN860K000003", 1006 % 256},
        {"a remapped controller's drive never completes its Identify", remappedIdentifyForGood, false,
         "Error: \\\\.\\SCSI4:PATH0:TARGET1: could not be read: ", "QN860M000005", "QN860M000006", 1006 % 256},
        // An answer whose count and length disagree is refused, not cut to fit.
        {"the CSMI driver states more PHYs than its answer holds", csmiPhyCountPastTheAnswer, false,
         "Error: \\\\.\\SCSI2: could not be read: ", "QN545R000121", "K2X000000005"},
        {"the adapter library states more logical drives than its answer holds", lsiLogicalCountPastTheAnswer, true,
         "Error: LSI controller 3 could not be read: ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto machine = c.machine();
        const ProgramRun show = runByName(*machine, {"show"}, c.lsi);
        EXPECT_EQ(show.code, kUnreadExit) << show.out;
        EXPECT_EQ(occurrences(show.out, c.unread), 1u) << show.out;
        EXPECT_EQ(show.out.find("No results"), std::string::npos) << show.out;
        EXPECT_FALSE(listed(show.out, c.hidden)) << show.out;
        if (c.stillListed[0] != 0) {
            EXPECT_TRUE(listed(show.out, c.stillListed)) << show.out;
        }

        const ProgramRun load = runByName(*machine, {"load", "-force"}, c.lsi);
        EXPECT_EQ(load.code, c.loadExit) << load.out;
        EXPECT_EQ(occurrences(load.out, c.unread), 1u) << load.out;
        EXPECT_EQ(occurrences(load.out, kIncomplete), c.loadExit == kUnreadExit ? 1u : 0u) << load.out;
    }
}

}  // namespace scan_request_failure_test_file
