// Two runs of `load` on one machine: while one updates, the other is turned away before it has
// sent anything, and `show` is never held up.
#include <gtest/gtest.h>

#include "tests/e2e/ProgramRig.h"

namespace load_lock_test_file {

using programrig::Machine;
using programrig::ProgramRun;

constexpr char kSerial[] = "QN760B000102";  // the one drive of app-nvme.json, ZKS1 with ZKS3 offered
constexpr char kBusy[] = "Error: Another firmware update is already running on this machine.";
constexpr char kPrompt[] = "Proceed with the update? (Y|N): ";
// Exit codes are eight bits wide here; Windows keeps the whole status code.
constexpr int kBusyExit = 1005 & 0xFF;

TEST(Load, ASecondLoadWhileOneIsUpdatingIsTurnedAwayBeforeAnythingIsSent)
{
    // The firmware chunks that one load alone sends to the drive.
    Machine alone("app-nvme.json");
    ASSERT_EQ(alone.run({"load", "-force"}).code, 0);
    const std::size_t chunksOfOneUpdate = alone.journal("drive.firmware").size();
    ASSERT_GT(chunksOfOneUpdate, 0u);

    Machine machine("app-nvme.json");
    // The first run has listed the drive and waits for its answer: it holds the lock.
    auto first = machine.start({"load"});
    ASSERT_TRUE(first->waitForError(kPrompt));

    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    } seconds[] = {
        {{"load", "-force"}, kBusy},
        {{"load", "-force", "-ssd", kSerial}, kBusy},
        {{"load", "-force", "-output", "json"}, "\"Error_Type\":1005"},
        {{"-silent"}, ""},
    };
    for (const auto& c : seconds) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ProgramRun second = machine.run(c.arguments);
        EXPECT_EQ(second.code, kBusyExit) << second.out << second.err;
        if (!c.shown.empty()) {
            EXPECT_NE(second.out.find(c.shown), std::string::npos) << second.out;
        }
        EXPECT_EQ(second.out.find("Updating firmware"), std::string::npos) << second.out;
        EXPECT_EQ(second.err.find(kPrompt), std::string::npos) << second.err;
        EXPECT_TRUE(machine.journal("drive.firmware").empty());
        EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS1");
    }
    // Listing is not updating: it runs meanwhile.
    const ProgramRun show = machine.run({"show"});
    EXPECT_EQ(show.code, 0) << show.out << show.err;
    EXPECT_EQ(programrig::shownValue(show.out, kSerial, "Firmware"), "ZKS1") << show.out;
    EXPECT_EQ(programrig::shownValue(show.out, kSerial, "FirmwareUpdateAvailable"), "ZKS3") << show.out;

    const ProgramRun updated = first->finish("y\n\n");
    EXPECT_EQ(updated.code, 0) << updated.out << updated.err;
    EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS3");
    EXPECT_EQ(machine.journal("drive.firmware").size(), chunksOfOneUpdate) << "the drive was sent one update";

    // Once the first run has ended, the next one is let in.
    const ProgramRun after = machine.run({"load", "-force"});
    EXPECT_EQ(after.code, 0) << after.out;
    EXPECT_EQ(after.out.find(kBusy), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("The selected drive contains current firmware"), std::string::npos) << after.out;
}

TEST(Load, ARunThatEndedWithoutReleasingTheLockDoesNotKeepTheNextOneOut)
{
    Machine machine("app-nvme.json");
    auto first = machine.start({"load"});
    ASSERT_TRUE(first->waitForError(kPrompt));
    first->kill();
    const ProgramRun next = machine.run({"load", "-force"});
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_EQ(next.out.find(kBusy), std::string::npos) << next.out;
    EXPECT_EQ(programrig::runningFirmware(machine.document(), kSerial), "ZKS3");
}

}  // namespace load_lock_test_file
