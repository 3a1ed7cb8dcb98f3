// What a run tells the user besides an update's outcome: health monitoring that an ATA download
// left off, where an NVMe image that was not started waits and whether anything starts it, a log
// file that takes no writes, and the answer to a second update while one runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "tests/e2e/ProgramRig.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace notices_test_file {

using nlohmann::json;
using programrig::Launch;
using programrig::Machine;
using programrig::machineFile;
using programrig::occurrences;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;

// The line "Status : ..." of the text output, without its label and line end; empty when none.
std::string statusLine(const std::string& out)
{
    const std::string label = "\nStatus : ";
    const auto start = out.find(label);
    if (start == std::string::npos) return {};
    const auto from = start + label.size();
    return out.substr(from, out.find('\n', from) - from);
}

TEST(Load, AnAtaDriveThatKeepsSmartOffAfterTheDownloadIsToldSoWhateverTheOutcome)
{
    const std::string smartOff =
        " SMART could not be switched back on; enable it before relying on the drive's health data.";
    const json alwaysRefused = {{"opcode", "0xB0"}, {"subcode", "0xD8"}};
    const json refusedOnce = {{"opcode", "0xB0"}, {"subcode", "0xD8"}, {"times", 1}};
    const json secondChunkFails = {{"opcode", "0x92"}, {"after", 1}, {"times", 1}};
    struct Case {
        const char* label;
        json faults;
        int code;
        const char* firmware;
        std::string status;
        bool smartOn;
    } cases[] = {
        {"the update succeeds, every SMART ENABLE is refused", json::array({alwaysRefused}), 0, "ZKS3",
         "Firmware updated successfully. Please reboot the system." + smartOff, false},
        {"a chunk fails, every SMART ENABLE is refused", json::array({secondChunkFails, alwaysRefused}), 53, "ZKS2",
         "Firmware update failed." + smartOff, false},
        {"the update succeeds, the SMART ENABLE asked again takes", json::array({refusedOnce}), 0, "ZKS3",
         "Firmware updated successfully. Please reboot the system.", true},
        // A failed download asks only once, on its way out.
        {"a chunk fails, the one SMART ENABLE is refused", json::array({secondChunkFails, refusedOnce}), 53, "ZKS2",
         "Firmware update failed." + smartOff, false},
    };
    const std::string serial = "QN545A000107";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = machineFile("app-fault-ata-chunk.json");
        document["disks"][0]["drive"]["faults"] = c.faults;
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, c.code) << load.out;
        EXPECT_EQ(statusLine(load.out), c.status) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), c.firmware);
        const json drive = programrig::driveOf(machine->document(), serial);
        EXPECT_EQ(drive["state"].value("smartEnabled", true), c.smartOn) << drive.dump();
        if (sim::drives::test::toolAvailable("hdparm")) {
            const sim::drives::AtaDrive engine(sim::drives::DriveProfile::fromJson(drive));
            const std::string identify = sim::drives::test::hdparmIdentify(engine.identifyDevice());
            EXPECT_EQ(identify.find("*\tSMART feature set") != std::string::npos, c.smartOn) << identify;
        }
    }
}

// After a commit that failed, the slot page tells where the image is; only the slot the drive
// names for its next activation, or the running slot when the image replaced it, starts with the
// next reset.
TEST(Load, AnNvmeImageLeftInASlotIsSaidToStartAtTheNextResetOnlyWhenItWill)
{
    const json commitRefused = {{"opcode", "0x10"}, {"times", 1}};
    const json commitAnswerLost = {{"opcode", "0x10"}, {"action", "lost"}, {"times", 1}};
    struct Case {
        const char* label;
        json state;
        json fault;
        std::string notice;
    } cases[] = {
        {"an earlier download left the image in the other slot, the drive refuses the commit",
         {{"firmware", "ZKS1"}, {"slots", {"ZKS1", "ZKS3"}}, {"activeSlot", 1}}, commitRefused,
         " The new firmware ZKS3 is stored in slot 2; it is not set to become active."},
        {"an earlier download replaced the running slot, the drive refuses the commit",
         {{"firmware", "ZKS1"}, {"slots", {"ZKS3", "ZKS1"}}, {"activeSlot", 1}}, commitRefused,
         " The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset."},
        {"the drive runs slot 2 and took the commit into slot 1, its answer is lost",
         {{"firmware", "ZKS1"}, {"slots", {"ZKS0", "ZKS1"}}, {"activeSlot", 2}}, commitAnswerLost,
         " The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset."},
        {"nothing holds the image, the drive refuses the commit",
         {{"firmware", "ZKS1"}, {"slots", {"ZKS1", "ZKS2"}}, {"activeSlot", 1}}, commitRefused, ""},
    };
    const std::string serial = "QN860C000104";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json document = machineFile("app-miniport.json");
        json& drive = programrig::driveIn(document, serial);
        drive["nvme"]["frmw"] = {{"slots", 2}};
        drive["state"] = c.state;
        drive["faults"] = json::array({c.fault});
        auto machine = Machine::fromDocument(document);
        const ProgramRun load = runByName(*machine, {"load", "-force"});
        EXPECT_EQ(load.code, 53) << load.out;
        EXPECT_EQ(statusLine(load.out), "Firmware update failed." + c.notice) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), "ZKS1");
    }
}

TEST(Log, ALogFileThatTakesNoWritesIsReportedOnceAndTheRunGoesOn)
{
    const std::string reported = "The log file could not be written: ";
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        int code;
        const char* firmware;
    } cases[] = {
        {"show", {"show", "-log", "/proc/self/status"}, 0, "ZKS1"},
        {"load", {"load", "-force", "-log", "/proc/self/status"}, 0, "ZKS3"},
    };
    const std::string serial = "QN760B000102";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Machine machine("app-nvme.json");
        const ProgramRun run = runByName(machine, c.arguments);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), c.firmware);
        EXPECT_EQ(occurrences(run.err, reported), 1u) << run.err;
        // A reason follows on the same line.
        const auto at = run.err.find(reported);
        if (at != std::string::npos) {
            const auto reason = at + reported.size();
            EXPECT_GT(run.err.find('\n', reason), reason) << run.err;
        }
    }

    // A log file that takes its writes is written and nothing is said.
    Machine machine("app-nvme.json");
    const ProgramRun run = runByName(machine, {"show", "-log", "show.log"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.err.find(reported), std::string::npos) << run.err;
    EXPECT_FALSE(testsupport::readFile(machine.directory() + "/show.log").empty());
}

// A second update while one runs is turned away with an answer that ends its own line, as every
// drive's turn does, in each output format.
TEST(Load, TheAnswerToASecondUpdateWhileOneRunsIsAWholeLine)
{
    Machine machine("app-nvme.json");
    // The first run has listed the drive and waits for its answer: it holds the lock.
    auto first = machine.start({"load"});
    ASSERT_TRUE(first->waitForError("Proceed with the update? (Y|N): "));
    const ProgramRun second = runByName(machine, {"load", "-force"});
    EXPECT_EQ(second.code, 1005 & 0xFF);
    const std::string refused = "Error: Another firmware update is already running on this machine.";
    EXPECT_EQ(second.out, refused + "\n\n");
    const ProgramRun inJson = runByName(machine, {"load", "-force", "-output", "json"});
    EXPECT_EQ(inJson.out, "{\n\t\"Error_Type\":1005,\n\t\"Error_Description\":\"" + refused + "\"\n}\n\n");
    first->finish("n\n\n");
}

}  // namespace notices_test_file
