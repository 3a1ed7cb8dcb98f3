// A multi-component card is flashed one component at a time. When one component takes the new
// firmware and the other does not, the card runs two firmwares side by side: `load` must say so
// in the failed component's turn and end the run with a failure.
//
// The module offers the card's components no update of its own (their configuration is not one
// it updates), so the card is flashed from a file; and `load` offers a turn only to a drive
// listed with an update or with no verdict at all, which is what a component gets whose
// Identify Controller fails while the drives are listed. The storage stack's description still
// names the card's model, so the listing marks both as components of the card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"
#include "tests/support/SimMachine.h"

namespace half_updated_card_test_file {

using nlohmann::json;
using programrig::kCardWarning;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::turnOf;

constexpr char kFirst[] = "QN8MC0000141-1";
constexpr char kSecond[] = "QN8MC0000141-2";

// The Identify Controller that the listing's identification sends fails once: the component is
// listed with no verdict on its firmware, and the update's own identification reads it.
const json kUnidentifiedWhileListed = {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1}};

TEST(HalfUpdatedCard, OneComponentUpdatedAndTheOtherNotIsWarnedOfAndFailsTheRun)
{
    const json commitRefused = {{"opcode", "0x10"}, {"times", 1}};
    // The commit runs and stores the image, its answer is lost, and neither the slot page nor
    // the Identify Controller can be read after it.
    const json commitLost = {{"opcode", "0x10"}, {"times", 1}, {"action", "lost"}};
    const json slotsUnread = {{"opcode", "0x02"}, {"afterOpcode", "0x10"}};
    const json controllerUnread = {{"opcode", "0x06"}, {"afterOpcode", "0x10"}};
    // From the listing's identification on, every Identify Controller fails: the update cannot
    // identify the component and sends it nothing.
    const json neverIdentified = {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1000}};
    // The bus reset that starts the committed image, on the second component's port; a kernel
    // whose inbox driver does not start the image itself leaves the reset to the program.
    const json resetFails = {{"operation", "ioctl"}, {"ioctl", "0x2D5000"}, {"path", "\\\\.\\SCSI1:"},
                             {"times", 1}, {"error", 1117}};
    const char* olderKernel = "10.0.10240.16384";
    // The second component's disk is gone when its turn rescans: it is no longer the listed
    // drive, and its turn ends before any job is run.
    const json secondGone = {{"operation", "SetupDiGetDeviceInstanceIdA"},
                             {"path", "SCSI\\DISK&VEN_NVME&PROD_ORVIK_SLD02MC1T0\\4&E88659F8&0&000000"},
                             {"error", "0xE000020B"},
                             {"after", 1}};
    const struct Case {
        const char* label;
        json secondFaults;   // the second component's drive faults
        json machineFault;   // null: none
        const char* kernel;  // null: the default
        int code;
        std::string outcome;  // the second component's, as its turn shows it
        bool failedBanner;
        const char* secondFirmware;
    } cases[] = {
        {"the drive refuses the second component's commit", json::array({kUnidentifiedWhileListed, commitRefused}),
         nullptr, nullptr, 53, "\nStatus : Firmware update failed.\n", true, "ZKS1"},
        {"the second component's reset fails", json::array({kUnidentifiedWhileListed}), resetFails, olderKernel, 176,
         "\nStatus : NVMe Reset Failed. The new firmware ZKS3 is stored in slot 1 and becomes active at the next "
         "reset.\n",
         false, "ZKS1"},
        {"the second component's commit unanswered and nothing readable after it",
         json::array({kUnidentifiedWhileListed, commitLost, slotsUnread, controllerUnread}), nullptr, nullptr, 1007,
         "\nStatus : The firmware was sent, but the drive could not be read afterwards. Restart the system and run "
         "show to see which firmware it runs.\n",
         false, "ZKS1"},
        {"the second component cannot be identified at its update", json::array({neverIdentified}), nullptr, nullptr,
         1006, "\nStatus : The drive could not be identified.\n", false, "ZKS1"},
        {"the second component is gone before its turn", json::array({kUnidentifiedWhileListed}), secondGone, nullptr,
         1006,
         "\nError: The drive could not be identified. The listed drive QN8MC0000141-2 at \\\\.\\PHYSICALDRIVE1 is not "
         "found any more.\n",
         false, "ZKS1"},
        {"both components take the image", json::array({kUnidentifiedWhileListed}), nullptr, nullptr, 0,
         "\nStatus : Firmware updated successfully. Please reboot the system.\n", false, "ZKS3"},
    };
    const std::string image =
        testsupport::readFile(std::string(VANTREL_BINARY_DIR) + "/fwimages/ZKS3_QVL050b2PB_512");
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-multi.json");
        programrig::driveIn(document, kFirst)["faults"] = json::array({kUnidentifiedWhileListed});
        programrig::driveIn(document, kSecond)["faults"] = c.secondFaults;
        if (!c.machineFault.is_null()) document["faults"] = json::array({c.machineFault});
        if (c.kernel != nullptr) document["kernelVersion"] = c.kernel;
        auto machine = Machine::fromDocument(document);
        testsupport::writeFile(machine->directory() + "/card.bin", image);

        const ProgramRun load = runByName(*machine, {"load", "-force", "-source", "card.bin"});
        EXPECT_EQ(load.code, c.code % 256) << load.out;
        const std::string first = turnOf(load.out, kFirst);
        const std::string second = turnOf(load.out, kSecond);
        ASSERT_FALSE(first.empty()) << load.out;
        ASSERT_FALSE(second.empty()) << load.out;
        // Both were listed as components of the card, with no verdict on their firmware.
        EXPECT_EQ(programrig::shownValue(first, kFirst, "FirmwareUpdateAvailable"), "The drive could not be identified.");
        EXPECT_EQ(programrig::shownValue(second, kSecond, "FirmwareUpdateAvailable"),
                  "The drive could not be identified.");
        EXPECT_NE(first.find(programrig::kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(first.find("MULTI-COMPONENT"), std::string::npos) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), kFirst), "ZKS3");
        EXPECT_EQ(programrig::runningFirmware(machine->document(), kSecond), c.secondFirmware);

        const bool half = c.code != 0;
        EXPECT_NE(second.find(c.outcome), std::string::npos) << load.out;
        EXPECT_EQ(second.find(programrig::kSuccessBanner) == std::string::npos, half) << load.out;
        EXPECT_EQ(second.find(programrig::kFailedBanner) != std::string::npos, c.failedBanner) << load.out;
        EXPECT_EQ(second.find(kCardWarning) != std::string::npos, half) << load.out;
        EXPECT_EQ(programrig::occurrences(load.out, "MULTI-COMPONENT"), half ? 1u : 0u) << load.out;
    });
}

// A component's turn that the program ends before any job, for what the command line asked,
// is a failed turn of the card like any other: each component's turn warns.
TEST(HalfUpdatedCard, AComponentsTurnRefusedBeforeItsJobWarnsToo)
{
    const struct Case {
        const char* label;
        std::vector<std::string> properties;
        int code;
        const char* error;
    } cases[] = {
        {"a slot the help does not list", {"Slot=9"}, 175, "Invalid firmware slot value."},
        {"an action without a slot", {"Action=1"}, 6, "Must specify slot number with activate action property."},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.label);
        json document = programrig::machineFile("app-multi.json");
        programrig::driveIn(document, kFirst)["faults"] = json::array({kUnidentifiedWhileListed});
        programrig::driveIn(document, kSecond)["faults"] = json::array({kUnidentifiedWhileListed});
        auto machine = Machine::fromDocument(document);
        std::vector<std::string> arguments = {"load", "-force", "-ssd", kFirst};
        arguments.insert(arguments.end(), c.properties.begin(), c.properties.end());
        const ProgramRun load = runByName(*machine, arguments);
        EXPECT_EQ(load.code, c.code) << load.out;
        for (const char* serial : {kFirst, kSecond}) {
            const std::string turn = turnOf(load.out, serial);
            EXPECT_NE(turn.find(kCardWarning), std::string::npos) << serial << "\n" << load.out;
            EXPECT_NE(turn.find(c.error), std::string::npos) << serial << "\n" << load.out;
        }
        EXPECT_EQ(programrig::occurrences(load.out, "MULTI-COMPONENT"), 2u) << load.out;
        EXPECT_TRUE(machine->journal("drive.firmware").empty());
    });
}

}  // namespace half_updated_card_test_file
