// What the miniport path makes of the driver's and the drive's answers.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/commands/vexa_nvme_driver/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/paths_miniport/MiniportRig.h"
#include "tests/support/LogCapture.h"

namespace outcome_test_file {

using namespace miniporttest;
namespace nvme = dravo::commands::nvme;
namespace vexa = dravo::command_paths::nvme::vexa;

// CNS 1 selects the Identify Controller data. Identify is NVMe opcode 6, which is why the faults
// in this file are keyed to opcode 6.
nvme::Identify identifyController()
{
    nvme::Identify identify;
    identify.setCNS(1);
    return identify;
}

// One way for a command to end, with the fault placed in the driver, the drive or the operating
// system. A null driveFaults or machineFaults leaves that part of the machine document untouched.
// The flags data and protocolResult are separate because a failed command can still return either
// of them.
struct OutcomeCase {
    const char* name;
    nlohmann::json settings;        // driver faults
    nlohmann::json driveFaults;     // drive faults
    nlohmann::json machineFaults;   // OS failures
    int category, code;
    bool data, protocolResult, passes;
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

// Builds the machine with the faults of the case, sends one Identify and checks the result, then
// asks test() for its opinion of the same path.
TEST_P(Outcome, StatusDataAndCompletion)
{
    const OutcomeCase& c = GetParam();
    auto doc = miniportMachine("vexa", c.settings);
    if (!c.driveFaults.is_null()) doc["disks"][0]["drive"]["faults"] = c.driveFaults;
    if (!c.machineFaults.is_null()) doc["faults"] = c.machineFaults;
    // The faults have to be in the document by now, since the rig installs its machine from it.
    Rig rig(doc);
    vexa::CommandPath path(rig.port);
    auto identify = identifyController();
    identify.submissionEntry.cdw10 = 1;
    const auto result = path.sendCommand(identify, dravo::core::Payload(), rig.attributes);

    EXPECT_EQ(result.status.category, c.category);
    EXPECT_EQ(result.status.code, c.code);
    // The size depends on the data flag and not on the status: a failed completion still returns
    // the full 4096 bytes, while a driver or system error returns none.
    EXPECT_EQ(result.outputPayload.size(), c.data ? 4096u : 0u);
    if (c.code == 0) {
        EXPECT_EQ(text(result.outputPayload, 24, 40), "ORVIK QN860 NVMe 2TB");
    }
    EXPECT_EQ(result.protocolResult != nullptr, c.protocolResult);
    ASSERT_NE(result.command, nullptr);
    // test() runs after the command on purpose. The system fault has times 1 and is used up by
    // then, so OsFailure passes here, while the other faults have no such limit and make test()
    // fail.
    EXPECT_EQ(path.test(rig.attributes), c.passes);
}

// 315400 is 0x4D008, the SCSI_MINIPORT control code, so only miniport requests on this port are
// hit. Error 31 comes back unchanged as the status code, and times 1 lets the next request
// through.
const nlohmann::json ioctlFails = nlohmann::json::parse(
    R"([{"operation": "ioctl", "path": "\\\\.\\SCSI0:", "ioctl": 315400, "error": 31, "times": 1}])");

// The category tells who failed. A system error is category 1 with its own number (31), and a
// driver ReturnCode is category 3 with that code (6 or 385). What the drive reports stays in
// category 0: status 02 maps to 25. A completion that is not valid, or a drive that times out,
// gives 1002 with the data kept but the protocol result withheld.
INSTANTIATE_TEST_SUITE_P(
    Answers, Outcome,
    ::testing::Values(
        OutcomeCase{"Success", {}, nullptr, nullptr, 0, 0, true, true, true},
        OutcomeCase{"CompletionStatus02", {}, nlohmann::json::parse(R"([{"opcode": 6, "sct": 0, "sc": 2}])"), nullptr,
                    0, 25, true, true, false},
        OutcomeCase{"ReturnCode6",
                    nlohmann::json::parse(R"({"faults": [{"opcode": 6, "returnCode": 6, "reachDrive": true}]})"),
                    nullptr, nullptr, 3, 6, false, true, false},
        OutcomeCase{"ReturnCode385", nlohmann::json::parse(R"({"faults": [{"opcode": 6, "returnCode": 385}]})"),
                    nullptr, nullptr, 3, 385, false, true, false},
        OutcomeCase{"CompletionNotValid",
                    nlohmann::json::parse(R"({"faults": [{"opcode": 6, "cqeValidity": 2, "cqeValidityError": 3}]})"),
                    nullptr, nullptr, 0, 1002, true, false, false},
        OutcomeCase{"DriveTimesOut", {}, nlohmann::json::parse(R"([{"opcode": 6, "action": "timeout"}])"), nullptr, 0,
                    1002, true, false, false},
        OutcomeCase{"OsFailure", {}, nullptr, ioctlFails, 1, 31, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above checks the status of this failure; here the log must also name the system error
// by number.
TEST(OutcomeDetail, OsFailureLeavesTheCommandAsSentAndLogs)
{
    auto doc = miniportMachine();
    doc["faults"] = ioctlFails;
    Rig rig(doc);
    vexa::CommandPath path(rig.port);
    dravo::testsupport::LogCapture log;
    auto identify = identifyController();
    const auto result = path.sendCommand(identify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.code, 31);
    EXPECT_TRUE(log.hasMessageContaining("IOCTL failed: 31 = "));
}

// The same validity 2 as in the table, but with error 4, so that the log is seen to report the
// driver's own values and not fixed ones.
TEST(OutcomeDetail, InvalidCompletionIsLoggedWithItsError)
{
    Rig rig(miniportMachine("vexa", nlohmann::json::parse(
                                        R"({"faults": [{"opcode": 6, "cqeValidity": 2, "cqeValidityError": 4}]})")));
    vexa::CommandPath path(rig.port);
    dravo::testsupport::LogCapture log;
    const auto result = path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.message, "NVMe completion is not valid.");
    EXPECT_TRUE(log.hasMessageContaining("Not passing back NVMe completion"));
    EXPECT_TRUE(log.hasMessageContaining(
        "Validity: CQE_VALIDITY_INVALID (2). Error Code: CQE_VALIDITY_ERROR_INVALID_CMD_ID (4)"));
}

// Another maker's driver leaves the validity bytes undetermined; its completion still counts.
TEST(OutcomeDetail, UndeterminedValidityPassesTheCompletionBack)
{
    Rig rig(miniportMachine("nvmemini"));
    vexa::CommandPath path(rig.port);
    const auto result = path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.code, 0);
    // With validity 2 the protocol result is withheld; here it must be present, so only a
    // completion marked invalid may be dropped.
    EXPECT_NE(result.protocolResult, nullptr);
    EXPECT_EQ(result.outputPayload.size(), 4096u);
}

// The path does not check the address itself. It sends the request, and the driver's ReturnCode 16
// comes back as a category 3 status.
TEST(OutcomeDetail, AnAddressWithoutADriveIsTheDriversPathTargetError)
{
    Rig rig;
    // The disk stays at target 0, the default address; only the attribute that the path builds its
    // request from is changed.
    rig.attributes.setUInt32(dravo::core::attributes::TargetID(), 5);
    vexa::CommandPath path(rig.port);
    const auto result = path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.category, 3);
    EXPECT_EQ(result.status.code, 16);
}

// Covers two separate refusals: a command of another command set gives 24, and a driver command
// the path does not carry out gives 38.
TEST(Routing, OtherCommandSetsSendNothing)
{
    Rig rig;
    vexa::CommandPath path(rig.port);
    dravo::testsupport::LogCapture log;
    dravo::commands::scsi::Inquiry inquiry;
    EXPECT_EQ(path.sendCommand(inquiry, dravo::core::Payload(), rig.attributes).status.code, 24);
    EXPECT_TRUE(log.hasMessageContaining("A non-NVMe command was sent."));
    // Derives from Reset and changes only the name, so being a kind of Reset is not enough for a
    // command to be carried out as one.
    class OtherDriverCommand : public dravo::core::CloneableCommand<OtherDriverCommand,
                                                                    dravo::commands::vexa_nvme_driver::Reset> {
    public:
        OtherDriverCommand() { name = "Flush"; }
    };
    EXPECT_EQ(path.sendCommand(OtherDriverCommand(), dravo::core::Payload(), rig.attributes).status.code, 38);
    // Looks at every control code and not just the miniport one, so a stray bus reset would be
    // noticed too.
    EXPECT_TRUE(sim::inbox::ioctls(*rig.machine).empty());
}

// The driver's reset command becomes a storage bus reset on the port handle, not a miniport
// request.
TEST(Routing, DriverResetIsOneBusResetWithPathIdZero)
{
    // The disk sits on path 1, so the zero expected in the request below cannot have come from the
    // address attributes.
    const Address address{1, 0, 0};
    Rig rig(miniportMachine("vexa", {}, address), address);
    vexa::CommandPath path(rig.port);
    const auto result =
        path.sendCommand(dravo::commands::vexa_nvme_driver::Reset(), dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.code, 0);
    ASSERT_NE(result.command, nullptr);
    const auto resets = sim::inbox::ioctls(*rig.machine, RESET_BUS);
    ASSERT_EQ(resets.size(), 1u);
    ASSERT_EQ(resets[0].input.size(), 1u);
    EXPECT_EQ(resets[0].input[0], 0);
    EXPECT_TRUE(sim::inbox::ioctls(*rig.machine, SCSI_MINIPORT).empty());
}

// A command marked WDNVME must take the same route as an NVMe one and not be refused like the SCSI
// command above.
TEST(Routing, WdnvmeCommandsGoLikeNvme)
{
    Rig rig;
    vexa::CommandPath path(rig.port);
    class DebugIdentify : public dravo::core::CloneableCommand<DebugIdentify, nvme::Identify> {
    public:
        DebugIdentify()
        {
            // Set in the constructor body, after the Identify base has been built, so it replaces
            // the command set given there.
            commandSet = dravo::core::commandset::WDNVME;
            setCNS(1);
        }
    };
    EXPECT_EQ(path.sendCommand(DebugIdentify(), dravo::core::Payload(), rig.attributes).status.code, 0);
    EXPECT_EQ(rig.only().controlCode, 0xE0002000u);
}

}  // namespace outcome_test_file
