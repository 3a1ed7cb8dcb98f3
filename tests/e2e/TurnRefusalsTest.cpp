// What `load` refuses before a drive is sent anything, and what it asks: an activation of a drive
// that could not be identified answers as an update does; a NoReset value the help does not list
// is refused; a drive listed as not identified is not asked about; a card half updated by the
// user's answers is warned of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace turn_refusals_test_file {

using nlohmann::json;
using programrig::kNotIdentified;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;

// Identify Controller fails for good: the drive is listed, but no job can identify it.
TEST(TurnRefusals, AnActivationOfADriveThatCouldNotBeIdentifiedAnswersAsAnUpdateDoes)
{
    const std::string serial = "QN760B000102";
    for (const std::vector<std::string>& job : {std::vector<std::string>{"Slot=1"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(job.empty() ? "the update" : "the activation");
        auto machine = programrig::withFaults("app-nvme.json", serial, {{"opcode", "0x06"}});
        const json before = programrig::driveOf(machine->document(), serial);
        std::vector<std::string> arguments = {"load", "-force", "-ssd", serial};
        arguments.insert(arguments.end(), job.begin(), job.end());
        const ProgramRun load = runByName(*machine, arguments);
        EXPECT_EQ(load.code, 1006 % 256) << load.out;
        EXPECT_NE(programrig::turnOf(load.out, serial).find(std::string("\nStatus : ") + kNotIdentified + "\n"),
                  std::string::npos)
            << load.out;
        // Neither an image nor a commit reached the drive.
        EXPECT_TRUE(machine->journal("drive.firmware").empty());
        EXPECT_EQ(programrig::driveOf(machine->document(), serial), before);
    }
}

// The job reads NoReset as true only for "true" in any case and as false for any other text, so
// only true and false are taken; anything else would reset a controller the user asked to leave.
TEST(TurnRefusals, NoResetTakesOnlyTrueOrFalse)
{
    const std::string serial = "QN860C000104";
    const std::string refusal = "Error: Invalid NoReset value. Use NoReset=true or NoReset=false.";
    const struct Case {
        const char* value;
        int code;             // 1009 % 256 for a refused value
        bool reset;           // whether the controller was reset after the commit
        const char* running;  // the firmware the drive runs afterwards
    } cases[] = {
        {"yes", 1009 % 256, false, "ZKS1"},  {"1", 1009 % 256, false, "ZKS1"},
        {" true", 1009 % 256, false, "ZKS1"}, {"true ", 1009 % 256, false, "ZKS1"},
        // Taken: the image waits for the next reset, or the reset starts it.
        {"TRUE", 0, false, "ZKS1"},           {"false", 0, true, "ZKS3"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(std::string("NoReset=\"") + c.value + "\"");
        auto machine = std::make_unique<Machine>("app-miniport.json");
        const ProgramRun load = runByName(*machine, {"load", "-force", "-ssd", "0", std::string("NoReset=") + c.value});
        EXPECT_EQ(load.code, c.code) << load.out;
        const bool refused = c.code != 0;
        EXPECT_EQ(load.out.find(refusal) != std::string::npos, refused) << load.out;
        EXPECT_EQ(machine->journal("drive.firmware").empty(), refused) << load.out;
        EXPECT_EQ(machine->journal("bus-reset").empty(), !c.reset) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), serial), c.running);
    });
}

// Without -force every drive with an update is asked about; one listed as not identified has
// neither a firmware to name nor an update that could run, so it is not asked, its turn ends as
// its update would (1006) and the summary counts it.
TEST(TurnRefusals, ADriveListedAsNotIdentifiedIsNotAskedAbout)
{
    json document = programrig::machineFile("app-fault-second.json");
    programrig::driveIn(document, "QN545A000112")["faults"] = json::array({{{"opcode", "0xEC"}}});
    programrig::driveIn(document, "QN545A000113").erase("faults");
    auto machine = Machine::fromDocument(document);
    Launch launch;
    launch.started = Started::ByNameThroughPath;
    // Yes to the one question, then the Enter the program waits for before it ends.
    launch.input = "y\n\n";
    const ProgramRun load = machine->run({"load"}, launch);
    EXPECT_EQ(load.code, 1006 % 256) << load.out;
    EXPECT_EQ(programrig::occurrences(load.err, "Proceed with the update? (Y|N): "), 1u) << load.err;
    EXPECT_NE(load.err.find("Drive will be updated from ZKS2 to ZKS3\r\n"), std::string::npos) << load.err;
    EXPECT_EQ(load.err.find(kNotIdentified), std::string::npos) << load.err;
    const std::string first = programrig::turnOf(load.out, "QN545A000112");
    EXPECT_NE(first.find(std::string("\nError: ") + kNotIdentified + "\n"), std::string::npos) << load.out;
    EXPECT_EQ(first.find("Updating firmware..."), std::string::npos) << load.out;
    EXPECT_EQ(programrig::drivesSentFirmware(machine->journal()), std::vector<std::string>{"QN545A000113"});
    EXPECT_EQ(programrig::runningFirmware(machine->document(), "QN545A000113"), "ZKS3");
}

// A card whose components are offered an update (by a second module; lodmera offers them none):
// declining one component and updating the other leaves the card with two firmwares, and the
// later of the two turns says so. The choice stays the user's: the run ends with 0.
TEST(TurnRefusals, ADeclinedComponentBesideAnUpdatedOneWarnsOfTheHalfUpdatedCard)
{
    const std::string first = "QN8MC0000141-1";
    const std::string second = "QN8MC0000141-2";
    const struct Case {
        const char* answers;  // to the first component's question, then the second's
        bool warned;
        const char* firstFirmware;
        const char* secondFirmware;
    } cases[] = {
        {"n\ny\n", true, "ZKS1", "ZKS3"},
        {"y\nn\n", true, "ZKS3", "ZKS1"},
        {"y\ny\n", false, "ZKS3", "ZKS3"},
    };
    programrig::eachCase(cases, [&](const auto& c) {
        SCOPED_TRACE(c.answers);
        auto machine = std::make_unique<Machine>("app-multi.json");
        Launch launch;
        launch.started = Started::ByNameThroughPath;
        launch.modules = {VANTREL_CARD_MODULE};
        // The answers, then the Enter the program waits for before it ends.
        launch.input = std::string(c.answers) + "\n";
        const ProgramRun load = machine->run({"load", "-ssd", first}, launch);
        EXPECT_EQ(load.code, 0) << load.out;
        EXPECT_EQ(programrig::occurrences(load.err, "Drive will be updated from ZKS1 to ZKS3\r\n"), 2u) << load.err;
        EXPECT_EQ(programrig::turnOf(load.out, first).find("MULTI-COMPONENT"), std::string::npos) << load.out;
        EXPECT_EQ(programrig::turnOf(load.out, second).find(programrig::kCardWarning) != std::string::npos, c.warned)
            << load.out;
        EXPECT_EQ(programrig::occurrences(load.out, "MULTI-COMPONENT"), c.warned ? 1u : 0u) << load.out;
        EXPECT_EQ(programrig::runningFirmware(machine->document(), first), c.firstFirmware);
        EXPECT_EQ(programrig::runningFirmware(machine->document(), second), c.secondFirmware);
    });
}

}  // namespace turn_refusals_test_file
