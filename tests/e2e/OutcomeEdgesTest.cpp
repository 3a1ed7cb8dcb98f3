// Outcomes of one update at its edges, each a fault the program once answered with something
// untrue: a waiting slot that holds another revision called the new firmware; a one-segment ATA
// image whose answer was lost sent again, and an unchanged revision after a lost answer taken for
// a refusal of an image that names no revision; the drive's own refusal of its commit taken for no
// verdict; and an LSI adapter's failure taken for the drive's refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"
#include "tests/support/SimMachine.h"

namespace outcome_edges_test_file {

using nlohmann::json;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;

constexpr char kUnknown[] =
    "The firmware was sent, but the drive could not be read afterwards. Restart the system and run show to see "
    "which firmware it runs.";
// The same unknown outcome where the drive was read again and reports the revision it ran before.
constexpr char kUnknownOldRevision[] =
    "The firmware was sent, and the drive still reports the firmware it ran before, but whether it took the image "
    "is not known. Restart the system and run show to see which firmware it runs.";

json stateOf(const Machine& machine, const std::string& serial)
{
    return programrig::driveOf(machine.document(), serial).value("state", json::object());
}

std::string image(const std::string& name)
{
    return testsupport::readFile(std::string(VANTREL_BINARY_DIR) + "/fwimages/" + name);
}

// The drive holds an earlier revision in slot 2 for its next reset and refuses the commit of this
// run's image: the notice names slot 2 with what it holds, never as the new firmware.
TEST(OutcomeEdges, ASlotWaitingWithAnotherRevisionIsNotCalledTheNewFirmware)
{
    const std::string serial = "QN860C000104";
    const struct Case {
        const char* label;
        bool ownImage;  // load -source: the program does not know the image's revision
        std::string status;
    } cases[] = {
        {"the module's image", false,
         "Firmware update failed. Slot 2, which holds ZKS2, becomes active at the next reset; the new firmware ZKS3 "
         "was not stored."},
        {"the caller's own image", true, "Firmware update failed. Slot 2, which holds ZKS2, becomes active at the next "
                                         "reset."},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-miniport.json");
        json& drive = programrig::driveIn(document, serial);
        drive["nvme"]["frmw"] = {{"slots", 3}};
        drive["state"] = {{"activeSlot", 1}, {"nextSlot", 2}, {"firmware", "ZKS1"}, {"slots", {"ZKS1", "ZKS2", ""}}};
        drive["faults"] = json::array({{{"opcode", "0x10"}, {"times", 1}}});
        auto machine = Machine::fromDocument(document);
        std::vector<std::string> arguments = {"load", "-force"};
        if (c.ownImage) {
            testsupport::writeFile(machine->directory() + "/image.bin", image("ZKS3_QVL050b2PB_1024"));
            arguments.insert(arguments.end(), {"-source", "image.bin"});
        }
        const ProgramRun load = runByName(*machine, arguments);
        EXPECT_EQ(load.code, 53) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), c.status) << load.out;
        EXPECT_EQ(load.out.find("The new firmware ZKS2"), std::string::npos) << load.out;
        // What the next reset brings: ZKS2, not the update.
        const json state = stateOf(*machine, serial);
        EXPECT_EQ(state.value("firmware", ""), "ZKS1") << state.dump();
        EXPECT_EQ(state.value("nextSlot", 0), 2) << state.dump();
        EXPECT_EQ(state.value("slots", json::array()), json::array({"ZKS1", "ZKS2", ""})) << state.dump();
    });
}

// The boot package fits one 256-block segment, so that segment also completes the image: its
// answer lost, the drive may already have saved it, and only the revision read next (or, with
// none, the unknown outcome) may speak. It is never sent a second time, block by block. A boot
// package keeps the running revision, and the caller's own file names no revision of its own, so
// the old revision read afterwards tells nothing either: whether the segment ran (the drive took
// the boot loader) or timed out unrun, the outcome is unknown, never a failure; read, the old
// revision is named as what the drive still reports.
TEST(OutcomeEdges, AOneSegmentImageWhoseAnswerIsLostIsNotSentAgain)
{
    const std::string serial = "QN545A000101";
    const std::string boot = image("2_QV_54K_2263_BootISPTotal_Package_signed");
    ASSERT_EQ(boot.size(), 23552u);
    const json lost = {{"opcode", "0x92"}, {"times", 1}, {"action", "lost"}};
    const json timesOut = {{"opcode", "0x92"}, {"times", 1}, {"action", "timeout"}};
    const json nextTimesOut = {{"opcode", "0x92"}, {"after", 1}, {"times", 1}, {"action", "timeout"}};
    const json identifyFails = {{"opcode", "0xEC"}, {"afterOpcode", "0x92"}};
    const struct Case {
        const char* label;
        json faults;
        const char* bootLoader;  // what the drive holds afterwards
        int code;
        const char* status;
    } cases[] = {
        {"the answer lost, a later segment would time out, no revision read",
         json::array({lost, nextTimesOut, identifyFails}), "54K2263", 1007, kUnknown},
        {"the answer lost, the old revision read", json::array({lost}), "54K2263", 1010, kUnknownOldRevision},
        {"the segment timed out unrun, the old revision read", json::array({timesOut}), "", 1010, kUnknownOldRevision},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-ata.json");
        programrig::driveIn(document, serial)["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        testsupport::writeFile(machine->directory() + "/boot.bin", boot);
        const ProgramRun load = runByName(*machine, {"load", "-force", "-source", "boot.bin", "-ssd", serial});
        EXPECT_EQ(load.code, c.code % 256) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), c.status) << load.out;
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(load.out.find(programrig::kFailedBanner), std::string::npos) << load.out;
        // The image went to the drive once, in its one segment, and nothing after it.
        const auto chunks = machine->journal("drive.firmware");
        const std::size_t taken = std::string(c.bootLoader).empty() ? 0u : 1u;
        ASSERT_EQ(chunks.size(), taken) << load.out;
        if (taken != 0) {
            EXPECT_EQ(chunks.front().detail, "chunk offset=0 length=23552");
        }
        const json state = stateOf(*machine, serial);
        EXPECT_EQ(state.value("bootLoader", ""), c.bootLoader) << state.dump();
        EXPECT_EQ(state.value("firmware", ""), "ZKS2") << state.dump();
    });
}

// Without the drive's answer to the image's last command, an unchanged revision judges only an
// image whose own revision is known to differ (the module's: UnknownOutcomeTest keeps its 53), or
// the drive's slot page where it names what waits for the next reset. The caller's own main image
// on an ATA drive and its boot package on an NVMe drive leave the outcome unknown.
TEST(OutcomeEdges, AnUnchangedRevisionAfterALostAnswerJudgesOnlyAnImageThatNamesAnother)
{
    const std::string main = image("ZKS3_QVL050b2PB_512");
    const std::size_t segments = (main.size() + 256 * 512 - 1) / (256 * 512);
    const json lastSegmentTimesOut = {{"opcode", "0x92"}, {"after", segments - 1}, {"times", 1}, {"action", "timeout"}};
    const json commitLost = {{"opcode", "0x10"}, {"times", 1}, {"action", "lost"}};
    const json slotPageUnreadOnce = {{"opcode", "0x02"}, {"subcode", 3}, {"afterOpcode", "0x10"}, {"times", 1}};
    const struct Case {
        const char* label;
        const char* file;
        const char* serial;
        const char* image;
        json faults;
        int code;
        std::string status;
        const char* firmware;
        const char* pendingBootLoader;
    } cases[] = {
        {"ATA, the caller's main image, its last segment timed out unrun", "app-ata.json", "QN545A000101",
         "ZKS3_QVL050b2PB_512", json::array({lastSegmentTimesOut}), 1010 % 256, kUnknownOldRevision, "ZKS2", ""},
        {"NVMe, the caller's boot package, the commit's answer lost, the slot page read later", "app-miniport.json",
         "QN860C000104", "2_QV_54K_2263_BootISPTotal_Package_signed", json::array({commitLost, slotPageUnreadOnce}),
         1010 % 256, kUnknownOldRevision, "ZKS1", "54K2263"},
        // The slot page names the slot that waits: the drive's own word on where the image went.
        {"NVMe, the caller's main image, the commit's answer lost, the slot page read later", "app-miniport.json",
         "QN860C000104", "ZKS3_QVL050b2PB_1024", json::array({commitLost, slotPageUnreadOnce}), 53,
         "Firmware update failed. Slot 1, which holds ZKS3, becomes active at the next reset.", "ZKS1", ""},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile(c.file);
        programrig::driveIn(document, c.serial)["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        testsupport::writeFile(machine->directory() + "/image.bin", image(c.image));
        const ProgramRun load = runByName(*machine, {"load", "-force", "-source", "image.bin", "-ssd", c.serial});
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), c.status) << load.out;
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        const json state = stateOf(*machine, c.serial);
        EXPECT_EQ(state.value("firmware", ""), c.firmware) << state.dump();
        EXPECT_EQ(state.value("pendingBootLoader", ""), c.pendingBootLoader) << state.dump();
    });
}

// A commit that the drive refused with an NVMe error status is the drive's verdict, whether or
// not the slot page can be read afterwards: the old firmware runs and nothing waits. Where the
// driver carries no completion back (the inbox driver's firmware activation, the chipset-RAID
// driver's firmware request), its failure is no verdict and the outcome stays unknown.
TEST(OutcomeEdges, TheDrivesOwnRefusalOfItsCommitIsItsVerdict)
{
    const json commitRefused = {{"opcode", "0x10"}, {"times", 1}};
    const json slotPageUnread = {{"opcode", "0x02"}, {"subcode", 3}, {"afterOpcode", "0x10"}};
    const struct Case {
        const char* file;
        const char* serial;
        bool lsi;
        int code;
        std::string status;
    } cases[] = {
        {"app-miniport.json", "QN860C000104", false, 53, "Firmware update failed."},
        {"app-lsi.json", "QN760L000132", true, 53, "Firmware update failed."},
        {"app-nvme.json", "QN760B000102", false, 1010 % 256, kUnknownOldRevision},
        {"app-qurx-nvme.json", "QN760D000106", false, 1010 % 256, kUnknownOldRevision},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.file);
        json document = programrig::machineFile(c.file);
        programrig::driveIn(document, c.serial)["faults"] = json::array({commitRefused, slotPageUnread});
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force", "-ssd", c.serial}, c.lsi);
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, c.serial), c.status) << load.out;
        const json state = stateOf(*machine, c.serial);
        EXPECT_EQ(programrig::runningFirmware(machine->document(), c.serial), "ZKS1") << state.dump();
        EXPECT_EQ(state.value("nextSlot", 0), 0) << state.dump();
    });
}

// Behind the LSI adapter the last DOWNLOAD MICROCODE segment reaches the drive, which takes the
// image, but the adapter's library fails the request and leaves an error status in the response:
// that is the adapter's word, not the drive's, and the revision read afterwards decides. The drive's
// own refusal of the segment stays its verdict.
TEST(OutcomeEdges, AnAdaptersFailureIsNoVerdictOfTheDrive)
{
    const std::string serial = "QN545L000131";
    const std::size_t segments = (image("ZKS3_QVL050b2PB_512").size() + 256 * 512 - 1) / (256 * 512);
    const json adapterFails = {{"type", 6},          {"command", 2},      {"device", 12},     {"opcode", 0x92},
                               {"after", segments - 1}, {"times", 1}, {"returnCode", 9}, {"ataStatus", 0x51}};
    const json driveRefuses = {{"opcode", "0x92"}, {"after", segments - 1}, {"times", 1}};
    const json identifyFails = {{"opcode", "0xEC"}, {"afterOpcode", "0x92"}};
    const struct Case {
        const char* label;
        json adapterFaults;
        json driveFaults;
        int code;
        std::string status;
        const char* firmware;
    } cases[] = {
        {"the adapter fails the last segment, no revision read", json::array({adapterFails}),
         json::array({identifyFails}), 1007 % 256, kUnknown, "ZKS3"},
        {"the adapter fails the last segment, the new revision read", json::array({adapterFails}), json::array(), 0,
         "Firmware updated successfully. Please reboot the system.", "ZKS3"},
        {"the drive refuses the last segment, no revision read", json::array(),
         json::array({driveRefuses, identifyFails}), 53, "Firmware update failed.", "ZKS2"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-lsi.json");
        document["lsiAdapter"]["faults"] = c.adapterFaults;
        programrig::driveIn(document, serial)["faults"] = c.driveFaults;
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force", "-ssd", serial}, true);
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(programrig::outcomeOfTurn(load.out, serial), c.status) << load.out;
        EXPECT_EQ(load.out.find(programrig::kSuccessBanner) != std::string::npos, c.code == 0) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), c.firmware);
    });
}

}  // namespace outcome_edges_test_file
