// `load` through the built program and firmware module: updates on every stack, eligibility,
// prompts, faults mid-update, the drive selectors and the request checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/e2e/ProgramRig.h"

namespace load_test_file {

using programrig::Machine;
using programrig::ProgramRun;

constexpr char kSuccessBanner[] = "            S U C C E S S             ";
constexpr char kFailedBanner[] = "            F A I L E D               ";

// The maker's drives of a machine file (the foreign drive has family K2).
std::vector<std::string> makersDrives(const nlohmann::json& machine)
{
    std::vector<std::string> serials;
    for (const auto& disk : machine["disks"]) {
        if (disk["drive"].value("firmwareFamily", "") == "Saldrick" && disk.value("stack", "") != "csmi-volume")
            serials.push_back(disk["drive"]["serial"]);
    }
    return serials;
}

TEST(Load, ForcedUpdatesEveryEligibleDriveOnEveryStackAndLeavesTheRestAlone)
{
    for (const char* name : {"app-ata.json", "app-nvme.json", "app-scsi.json", "app-miniport.json"}) {
        SCOPED_TRACE(name);
        Machine machine(name);
        const auto serials = makersDrives(machine.document());
        ASSERT_FALSE(serials.empty());
        const ProgramRun before = machine.run({"show"});
        for (const auto& serial : serials) EXPECT_EQ(programrig::shownValue(before.out, serial, "FirmwareUpdateAvailable"), "ZKS3");

        const ProgramRun load = machine.run({"load", "-force"});
        EXPECT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        EXPECT_EQ(load.err.find("Press Enter to exit"), std::string::npos) << "forced runs do not wait";
        EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), serials);

        const ProgramRun after = machine.run({"show"});
        for (const auto& serial : serials) {
            EXPECT_EQ(programrig::shownValue(after.out, serial, "Firmware"), "ZKS3") << serial;
            EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), "ZKS3") << serial;
        }
        // Now current: nothing is offered and nothing is sent.
        const std::size_t chunks = machine.journal("drive.firmware").size();
        const ProgramRun again = machine.run({"load", "-force"});
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("No FW Update available for this drive: The selected drive contains current firmware"),
                  std::string::npos)
            << again.out;
        EXPECT_EQ(machine.journal("drive.firmware").size(), chunks);
    }
}

TEST(Load, AForeignDriveGetsItsLineAndNeverAFirmwareCommand)
{
    Machine machine("app-ata.json");
    const ProgramRun load = machine.run({"load", "-force"});
    EXPECT_EQ(load.code, 0);
    const auto foreign = load.out.find("- K2X000000005 -");
    ASSERT_NE(foreign, std::string::npos) << load.out;
    EXPECT_NE(load.out.find("No FW Update available for this drive: ", foreign), std::string::npos) << load.out;
    EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), std::vector<std::string>{"QN545A000101"});
    EXPECT_EQ(programrig::runningFirmware(machine.document(), "K2X000000005"), "K2.1");
}

TEST(Load, TwelveDrivesAreUpdatedInTheTextOrderOfTheirIndex)
{
    Machine machine("app-twelve.json");
    const ProgramRun listing = machine.run({"show"});
    std::map<std::string, std::string> byIndexText;
    for (const auto& serial : makersDrives(machine.document()))
        byIndexText[programrig::shownValue(listing.out, serial, "Index")] = serial;
    ASSERT_EQ(byIndexText.size(), 12u);
    std::vector<std::string> expected;
    for (const auto& [index, serial] : byIndexText) expected.push_back(serial);

    const ProgramRun load = machine.run({"load", "-force"});
    EXPECT_EQ(load.code, 0) << load.out;
    EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), expected);
    // The close item is disabled once before the first drive and restored after the last.
    std::vector<std::string> closeItem;
    for (const auto& line : machine.journal("console.close-item")) closeItem.push_back(line.detail);
    EXPECT_EQ(closeItem, (std::vector<std::string>{"disabled", "enabled"}));
}

TEST(Load, ThePromptDecidesEachDrive)
{
    struct Case {
        std::string input;
        bool updated;
    } cases[] = {{"y\n", true}, {"n\n", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Machine machine("app-nvme.json");
        const ProgramRun load = machine.run({"load"}, c.input);
        EXPECT_EQ(load.code, 0) << load.out << load.err;
        EXPECT_NE(load.err.find("Drive will be updated from ZKS1 to ZKS3\r\n\nProceed with the update? (Y|N): "),
                  std::string::npos)
            << load.err;
        EXPECT_NE(load.err.find("Press Enter to exit"), std::string::npos);
        EXPECT_EQ(!machine.journal("drive.firmware").empty(), c.updated);
        EXPECT_EQ(programrig::runningFirmware(machine.document(), "QN760B000102"), c.updated ? "ZKS3" : "ZKS1");
        if (!c.updated) {
            EXPECT_NE(load.out.find("Cancelled"), std::string::npos) << load.out;
        }
    }
    // The older drive form of the first argument selects by serial number too.
    {
        Machine machine("app-twelve.json");
        const ProgramRun load = machine.run({"/d:QN545A000203"}, "y\n");
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), std::vector<std::string>{"QN545A000203"});
    }
    // Silent writes nothing on standard output but still asks.
    Machine machine("app-nvme.json");
    const ProgramRun silent = machine.run({"-silent"}, "n\n");
    EXPECT_EQ(silent.code, 0);
    EXPECT_EQ(silent.out, "");
    EXPECT_NE(silent.err.find("Proceed with the update?"), std::string::npos);
}

TEST(Load, AFaultMidUpdateReportsTheDrivesCodeAndKeepsTheOldFirmware)
{
    for (const char* name : {"app-fault-ata-chunk.json", "app-fault-ata-drop.json", "app-fault-nvme-chunk.json",
                             "app-fault-nvme-commit.json", "app-fault-scsi-chunk.json"}) {
        SCOPED_TRACE(name);
        Machine machine(name);
        const std::string serial = makersDrives(machine.document()).front();
        const std::string old = programrig::runningFirmware(machine.document(), serial);
        const ProgramRun load = machine.run({"load", "-force"});
        EXPECT_NE(load.code, 0) << load.out;
        EXPECT_EQ(load.out.find(kSuccessBanner), std::string::npos) << load.out;
        if (load.code == 53) {
            EXPECT_NE(load.out.find(kFailedBanner), std::string::npos) << load.out;
        }
        EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), old);
        const ProgramRun after = machine.run({"show"});
        const std::string shown = programrig::shownValue(after.out, serial, "Firmware");
        EXPECT_TRUE(shown == old || shown == "<no drive>") << shown;
    }
    // The second of two drives fails: the summary is the failure's code.
    Machine two("app-fault-second.json");
    const ProgramRun load = two.run({"load", "-force"});
    EXPECT_NE(load.code, 0) << load.out;
    EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos);
    EXPECT_NE(load.out.find(kFailedBanner), std::string::npos);
    EXPECT_EQ(programrig::runningFirmware(two.document(), "QN545A000112"), "ZKS3");
    EXPECT_EQ(programrig::runningFirmware(two.document(), "QN545A000113"), "ZKS2");
}

TEST(Load, SelectorsAndRequestChecks)
{
    struct Case {
        const char* machine;
        std::vector<std::string> arguments;
        int code;
        std::vector<std::string> updated;
    } cases[] = {
        {"app-twelve.json", {"load", "-force", "-ssd", "QN545A000205"}, 0, {"QN545A000205"}},
        {"app-twelve.json", {"load", "-force", "-ssd", "qn545a000207"}, 0, {"QN545A000207"}},
        {"app-twelve.json", {"load", "-force", "-ssd", "NOSUCHDRIVE"}, 7, {}},
        {"app-twelve.json", {"load", "-force", "-ssd", "12"}, 7, {}},
        {"app-twelve.json", {"load", "-force", "-ssd", "1,2,3"}, 7, {}},
        {"app-nvme.json", {"load", "-force", "-ssd", "0", "Action=1"}, 6, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& word : c.arguments) line += word + " ";
        SCOPED_TRACE(std::string(c.machine) + ": " + line);
        Machine machine(c.machine);
        const ProgramRun run = machine.run(c.arguments);
        if (c.code >= 0) {
            EXPECT_EQ(run.code, c.code) << run.out;
        }
        EXPECT_EQ(programrig::drivesSentFirmware(machine.journal()), c.updated) << run.out;
        if (c.code == 7) {
            EXPECT_NE(run.out.find("Provided device ID is invalid. Device could not be found."), std::string::npos);
        }
        if (c.code == 6) {
            EXPECT_NE(run.out.find("Must specify slot number with activate action property."), std::string::npos);
        }
    }
}

TEST(Load, ASlotWithoutASourceActivatesOnly)
{
    Machine machine("app-nvme.json");
    const ProgramRun run = machine.run({"load", "-force", "-ssd", "0", "-log", "activate.log", "Slot=2"});
    EXPECT_TRUE(machine.journal("drive.firmware").empty()) << run.out;
    const std::string log = testsupport::readFile(machine.directory() + "/activate.log");
    EXPECT_NE(log.find("FirmwareActivate"), std::string::npos);
}

}  // namespace load_test_file
