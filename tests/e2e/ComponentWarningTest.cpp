// A multi-component card is updated one component at a time; a component whose turn fails, for
// whatever reason, may leave the card running two firmwares, and `load` says so in that turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace component_warning_test_file {

using nlohmann::json;
using programrig::kCardWarning;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::Started;
using programrig::turnOf;

TEST(Load, AComponentWhoseTurnFailsForAnyReasonWarnsOfTheHalfUpdatedCard)
{
    // Every Identify Controller from the transport's test on: the component is listed, but its
    // update cannot identify it (1006).
    const json neverIdentified = {{"opcode", "0x06"}, {"subcode", 1}, {"after", 9}, {"times", 1000}};
    const struct Case {
        const char* label;
        json fault;  // on the second component; null: none
        int code;
        bool warned;
    } cases[] = {
        {"the second component cannot be identified", neverIdentified, 1006, true},
        {"both components are current", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto machine = programrig::withFaults("app-multi.json", "QN8MC0000141-2", c.fault);
        Launch launch;
        launch.started = Started::ByNameThroughPath;
        const ProgramRun load = machine->run({"load", "-force", "-ssd", "QN8MC0000141-1"}, launch);
        EXPECT_EQ(load.code, c.code % 256) << load.out;
        const std::string first = turnOf(load.out, "QN8MC0000141-1");
        const std::string second = turnOf(load.out, "QN8MC0000141-2");
        ASSERT_FALSE(first.empty()) << load.out;
        ASSERT_FALSE(second.empty()) << load.out;
        EXPECT_EQ(first.find("MULTI-COMPONENT"), std::string::npos) << load.out;
        EXPECT_EQ(second.find(kCardWarning) != std::string::npos, c.warned) << load.out;
        EXPECT_EQ(programrig::occurrences(load.out, "MULTI-COMPONENT"), c.warned ? 1u : 0u) << load.out;
        EXPECT_TRUE(machine->journal("drive.firmware").empty());
    }
}

}  // namespace component_warning_test_file
