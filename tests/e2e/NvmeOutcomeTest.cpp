// What `load` says of an NVMe update that went wrong after its commit was sent: where the drive
// reported the new image waits, from the slot page when the drive answers it (at once or when
// asked again), else from the drive's own success answer to the commit; and nothing of a slot
// that no answer named. Also an Identify that fails once just before the update, which leaves
// the drive on a road that cannot carry its firmware: the update fails and the drive keeps all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"
#include "tests/support/SimMachine.h"

namespace nvme_outcome_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

struct Road {
    const char* file;
    const char* serial;
};
const Road inbox{"app-nvme.json", "QN760B000102"};
const Road miniport{"app-miniport.json", "QN860C000104"};
const Road chipsetRaid{"app-qurx-nvme.json", "QN760D000106"};

// The drive's state after the run, as the simulated drive wrote it back.
json stateOf(const Machine& machine, const char* serial)
{
    return programrig::driveOf(machine.document(), serial).value("state", json::object());
}

TEST(NvmeOutcome, TheSlotWhereTheNewFirmwareWaitsIsNamedOnlyWhenTheDriveSaidIt)
{
    const json commitLost = {{"opcode", "0x10"}, {"times", 1}, {"action", "lost"}};
    // Get Log Page of the firmware slot page (LID 3), after the commit: once, or every time.
    const json slotPageUnreadOnce = {{"opcode", "0x02"}, {"subcode", 3}, {"afterOpcode", "0x10"}, {"times", 1}};
    const json slotPageUnread = {{"opcode", "0x02"}, {"subcode", 3}, {"afterOpcode", "0x10"}};
    const json resetFails = {{"operation", "ioctl"}, {"ioctl", "0x2D5000"}, {"error", 1117}};
    // An inbox driver older than the one that activates firmware itself leaves the reset to us.
    const char* olderInbox = "10.0.10240.16384";
    const std::string failed = "Firmware update failed.";
    const std::string resetFailed = "NVMe Reset Failed.";
    const std::string unknown = "The firmware was sent, and the drive still reports the firmware it ran before, but "
                                "whether it took the image is not known. Restart the system and run show to see "
                                "which firmware it runs.";
    const std::string waits = " The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset.";
    const std::string image = std::string(VANTREL_BINARY_DIR) + "/fwimages/ZKS3_QVL050b2PB_1024";
    const struct Case {
        const char* label;
        Road road;
        json faults;
        json machineFault;  // null: none
        const char* kernel;  // null: the file's
        bool ownImage;       // load -source: the program does not know the image's revision
        int code;
        std::string status;
    } cases[] = {
        // The commit's answer is lost; the slot page, unread right after it, is read later.
        {"inbox NVMe: commit answer lost, slot page read later", inbox, json::array({commitLost, slotPageUnreadOnce}),
         nullptr, nullptr, false, 53, failed + waits},
        {"miniport: commit answer lost, slot page read later", miniport,
         json::array({commitLost, slotPageUnreadOnce}), nullptr, nullptr, false, 53, failed + waits},
        {"chipset RAID NVMe: commit answer lost, slot page read later", chipsetRaid,
         json::array({commitLost, slotPageUnreadOnce}), nullptr, nullptr, false, 53, failed + waits},
        // No answer and no page: nothing the program reads tells the slot, so none is named.
        // Nothing says whether the lost commit ran: the old revision, which the drive reports
        // again, runs either way until the next reset.
        {"inbox NVMe: commit answer lost, no slot page", inbox, json::array({commitLost, slotPageUnread}), nullptr,
         nullptr, false, 1010 % 256, unknown},
        {"miniport: commit answer lost, no slot page", miniport, json::array({commitLost, slotPageUnread}), nullptr,
         nullptr, false, 1010 % 256, unknown},
        {"chipset RAID NVMe: commit answer lost, no slot page", chipsetRaid,
         json::array({commitLost, slotPageUnread}), nullptr, nullptr, false, 1010 % 256, unknown},
        // The drive answered the commit with success; the reset after it fails.
        {"miniport: commit accepted, reset fails, no slot page", miniport, json::array({slotPageUnread}), resetFails,
         nullptr, false, 176, resetFailed + waits},
        {"older inbox NVMe: commit accepted, reset fails, no slot page", inbox, json::array({slotPageUnread}),
         resetFails, olderInbox, false, 176, resetFailed + waits},
        {"miniport: commit accepted, reset fails, slot page read later", miniport, json::array({slotPageUnreadOnce}),
         resetFails, nullptr, false, 176, resetFailed + waits},
        // The caller's own file names no revision to speak of.
        {"miniport: commit accepted, reset fails, no slot page, the caller's image", miniport,
         json::array({slotPageUnread}), resetFails, nullptr, true, 176, resetFailed},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile(c.road.file);
        programrig::driveIn(document, c.road.serial)["faults"] = c.faults;
        if (!c.machineFault.is_null()) document["faults"] = json::array({c.machineFault});
        if (c.kernel != nullptr) document["kernelVersion"] = c.kernel;
        auto machine = Machine::fromDocument(document);
        std::vector<std::string> arguments = {"load", "-force"};
        if (c.ownImage) {
            testsupport::writeFile(machine->directory() + "/image.bin", testsupport::readFile(image));
            arguments.insert(arguments.end(), {"-source", "image.bin"});
        }
        const ProgramRun load = runByName(*machine, arguments);
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.road.serial), c.status) << load.out;
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        // What the drive did in every cell: it runs the old firmware and holds the new one in
        // slot 1 for the next reset, whether or not the program could learn it.
        const json state = stateOf(*machine, c.road.serial);
        EXPECT_EQ(state.value("firmware", ""), "ZKS1") << state.dump();
        EXPECT_EQ(state.value("slots", json::array()), json::array({"ZKS3"})) << state.dump();
        EXPECT_EQ(state.value("nextSlot", 0), 1) << state.dump();
    });
}

// The Identify that fails once on the rescan just before the update makes the miniport's road
// fail its test; the drive is reached through the SCSI translation, whose WRITE BUFFER the
// driver refuses. Nothing reaches the drive's firmware slots, so the failure is the truth; the
// Identify failing once at any other point leaves an update that succeeds.
TEST(NvmeOutcome, AnIdentifyFailingOnceBeforeTheUpdateNeverHidesAnImageTheDriveTook)
{
    std::vector<json> faults;
    for (const json& subcode : {json(1), json()}) {
        for (int after = 9; after <= 15; ++after) {
            json fault = {{"opcode", "0x06"}, {"after", after}, {"times", 1}};
            if (!subcode.is_null()) fault["subcode"] = subcode;
            faults.push_back(fault);
        }
    }
    programrig::eachCase(faults, [](const json& fault) {
        SCOPED_TRACE(fault.dump());
        auto machine = programrig::withFaults(miniport.file, miniport.serial, fault);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        const json state = stateOf(*machine, miniport.serial);
        const bool updated = state.value("firmware", "") == "ZKS3";
        // The cell that fails today: the Identify after the first twelve, subcode 1.
        if (fault.value("subcode", 0) == 1 && fault["after"] == 12) {
            EXPECT_NE(load.code, 0) << load.out;
            EXPECT_EQ(programrig::runningFirmware(machine->document(), miniport.serial), "ZKS1");
        }
        if (load.code == 0) {
            EXPECT_TRUE(updated) << load.out << state.dump();
            EXPECT_EQ(state.value("slots", json::array()), json::array({"ZKS3"})) << state.dump();
            return;
        }
        // A failure only where the drive took nothing: no slot holds the new firmware and
        // none waits for a reset.
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_FALSE(updated) << state.dump();
        EXPECT_EQ(state.value("nextSlot", 0), 0) << state.dump();
        for (const auto& slot : state.value("slots", json::array())) EXPECT_NE(slot, "ZKS3") << state.dump();
        EXPECT_TRUE(programrig::drivesSentFirmware(machine->journal()).empty()) << load.out;
    });
}

}  // namespace nvme_outcome_test_file
