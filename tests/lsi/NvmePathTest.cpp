// The NVMe LSI path: the encapsulation block as the simulated library received it, the
// completion and data coming back, the controller reset, and what the path refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "dravo/command_paths/common/nvme/command_path_nvme_lsi/CommandPath_NVME_LSI.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace nvme_path_test_file {

using namespace lsitest;
using dravo::core::Status;
namespace block = dravo::command_paths::nvme::lsi::block;

dravo::commands::nvme::Identify identifyController()
{
    dravo::commands::nvme::Identify identify;
    identify.setCNS(1);
    return identify;
}

// Members are initialised in the order they are declared: the machine has to be installed before
// connect() opens the library, and the path needs the connection.
struct Rig {
    explicit Rig(const nlohmann::json& faults = nlohmann::json::array())
        : machine(withFaults(lsiMachine(), faults)), connection(connect()), path(connection)
    {
        // Drops what opening the connection left in the journal, so requests() returns only what
        // the test itself sends.
        machine->clearJournal();
    }
    dravo::core::CommandResult send(const dravo::core::Command& command, const dravo::core::Payload& payload = {})
    {
        return path.sendCommand(command, payload, address(3, NvmeDevice));
    }
    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::common::lsi::Connection> connection;
    dravo::command_paths::nvme::lsi::CommandPath path;
};

TEST(LsiNvmePath, IdentifyGoesAsTheEncapsulationBlockAndBringsTheDrivesData)
{
    Rig rig;
    // CNS 1 asks for the controller's own data, a page of 4096 bytes, which is why the data length
    // below is 4096.
    const auto result = rig.send(identifyController());
    ASSERT_EQ(result.getStatus(), dravo::core::statuses::success());
    const auto sent = requests(*rig.machine);
    ASSERT_EQ(sent.size(), 1u);
    const Request& r = sent[0];
    EXPECT_EQ(r.type, 6u);
    EXPECT_EQ(r.command, 4u);
    EXPECT_EQ(r.controller, 3u);
    EXPECT_EQ(r.device, NvmeDevice);
    // 228 bytes come ahead of the data and 4096 bytes of data follow: 4324 together.
    EXPECT_EQ(r.size, 4324u);
    // The device id travels twice, in the request's own address and inside the block, and both
    // must name the same drive.
    EXPECT_EQ(r.field(block::DEVICE, 2), NvmeDevice);
    EXPECT_EQ(r.field(block::DIRECTION, 1), 2u);
    EXPECT_EQ(r.field(block::TIMEOUT, 2), 5u);
    EXPECT_EQ(r.field(block::SUBMISSION_LENGTH, 2), 64u);
    EXPECT_EQ(r.field(block::SUBMISSION, 1), 0x06u);          // opcode
    // Command dword 10 starts at byte 40 of the submission entry, ten dwords of 4 bytes in.
    EXPECT_EQ(r.field(block::SUBMISSION + 40, 4), 1u);        // CNS in CDW10
    EXPECT_EQ(r.field(block::FLAGS, 2), 0x32u);
    EXPECT_EQ(r.field(block::COMPLETION_LENGTH, 2), 16u);
    EXPECT_EQ(r.field(block::DATA_LENGTH, 4), 4096u);
    // Identify Controller: the model number at bytes 24 to 63, blank padded.
    ASSERT_EQ(result.getOutputPayload().size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.getOutputPayload().data()) + 24, 14), "ORVIK SLDZK1T0");
    ASSERT_NE(result.protocolResult, nullptr);
    EXPECT_NE(dynamic_cast<const dravo::protocol_results::nvme::ProtocolResult*>(result.protocolResult.get()), nullptr);
}

// One Identify per case, each with a different answer. Data is handed back only when the whole
// command succeeded, so 100 bytes out of 4096 count as none.
TEST(LsiNvmePath, CompletionAndLengthAnswers)
{
    struct Case {
        const char* what;
        nlohmann::json fault;
        Status status;
        bool output;
    };
    // Bit 0 of the completion status is the phase tag and the status code starts at bit 1. So
    // 0x0001 carries status 0 and is a success, while 0x0002 carries status code 1. In the last
    // row the library's own return code 9 becomes the code of a category 6 status.
    const Case cases[] = {
        {"phase bit only", {{"cqeStatus", 0x0001}}, dravo::core::statuses::success(), true},
        {"status code 1", {{"cqeStatus", 0x0002}}, dravo::core::statuses::nvmeCommandProblem(), false},
        {"short data", {{"dataLength", 100}}, dravo::core::statuses::shortIoData(), false},
        {"library failure", {{"returnCode", 9}}, Status(6, 9, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json fault = c.fault;
        // Together with command 4 this is the pair that the encapsulated request is sent under, so
        // the fault hits the Identify.
        fault["type"] = 6;
        fault["command"] = 4;
        Rig rig(nlohmann::json::array({fault}));
        dravo::testsupport::LogCapture log;
        const auto result = rig.send(identifyController());
        EXPECT_EQ(result.getStatus(), c.status);
        EXPECT_EQ(result.getOutputPayload().size(), c.output ? 4096u : 0u);
        // The completion is kept whenever the library answered.
        EXPECT_EQ(result.protocolResult != nullptr, c.status.category != 6);
        // The command stays with the result even when the library call itself failed.
        EXPECT_NE(result.command, nullptr);
        if (c.status == dravo::core::statuses::shortIoData()) {
            EXPECT_TRUE(log.hasMessageContaining("Not enough output data was given... expected 4096... got 100"));
        }
    }
}

TEST(LsiNvmePath, BidirectionalDataGoesBothWays)
{
    Rig rig;
    dravo::commands::nvme::AdminCommand command;
    command.submissionEntry.cdw0 = 0x06;  // Identify Controller, with the caller's buffer going in too
    command.submissionEntry.cdw10 = 0x01;
    // The flags are set by hand, since this command is put together from raw dwords and carries no
    // data direction of its own from an opcode class.
    command.dataNone = false;
    command.dataBidirectional = true;
    command.transferBytes = 4096;
    dravo::core::Payload payload(4096);
    // A running pattern that wraps every 256 bytes, so data that arrives shifted or cleared would
    // not compare equal.
    for (std::uint32_t i = 0; i < 4096; ++i) payload.data()[i] = static_cast<std::uint8_t>(0xA0 + i);
    const auto result = rig.send(command, payload);
    // at() throws when nothing was sent, which fails the test instead of reading past the end.
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.field(block::DIRECTION, 1), 3u);
    EXPECT_EQ(r.field(block::FLAGS, 2), 0x33u);
    // The journal keeps only the first 2048 bytes of the block, so the comparison covers the start
    // of the payload and not all 4096 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin() + block::DATA, r.block.end()),
              std::vector<std::uint8_t>(payload.data(), payload.data() + r.block.size() - block::DATA));
    ASSERT_EQ(result.getOutputPayload().size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.getOutputPayload().data()) + 24, 14), "ORVIK SLDZK1T0");
}

TEST(LsiNvmePath, TransferBytesBeyond32BitsAreCutWithAWarning)
{
    Rig rig;
    dravo::testsupport::LogCapture log;
    dravo::commands::nvme::GetLogPage command;
    // This is 2^32 + 512, so only 0x200 is left in the low 32 bits.
    command.transferBytes = 0x100000200ull;
    // Log page 2 with a dword count of 0x7F, which counts from zero: 128 dwords of 4 bytes are 512
    // bytes, the same as the length after cutting.
    command.submissionEntry.cdw10 = 0x007F0002;
    rig.send(command);
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.size, 228u + 0x200u);
    EXPECT_EQ(r.field(block::DATA_LENGTH, 4), 0x200u);
    EXPECT_TRUE(log.hasMessageContaining("Chopping it down"));
}

// A reset is addressed to the controller and not to the drive: the request carries device 0
// although the address names device 14, and it has no data block. No NVMe command is sent, so
// there is no completion and no command in the result.
TEST(LsiNvmePath, ResetBecomesTheControllerReset)
{
    Rig rig;
    const auto result = rig.send(dravo::commands::generic_ioctl::Reset());
    EXPECT_EQ(result.getStatus(), dravo::core::statuses::success());
    EXPECT_EQ(result.protocolResult, nullptr);
    EXPECT_EQ(result.command, nullptr);
    const auto sent = requests(*rig.machine);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 1u);
    EXPECT_EQ(sent[0].command, 0x1Au);
    EXPECT_EQ(sent[0].controller, 3u);
    EXPECT_EQ(sent[0].device, 0u);
    EXPECT_EQ(sent[0].size, 0u);
}

// The payload must fit the declared length: 100 bytes for 512 is too short and 8192 bytes for 4096
// is too long. Of the generic commands, one other than the reset is refused as not being NVMe.
TEST(LsiNvmePath, RefusedCommandsSendNothing)
{
    Rig rig;
    dravo::commands::nvme::FirmwareImageDownload download;
    download.transferBytes = 4096;
    dravo::commands::nvme::SetFeatures setFeatures;
    setFeatures.transferBytes = 512;
    const dravo::commands::generic_ioctl::OFANVMeReset otherGeneric;
    struct Case {
        const char* what;
        // Held by reference so that the derived command is not sliced; the commands above
        // therefore have to outlive the table.
        const dravo::core::Command& command;
        dravo::core::Payload payload;
        Status status;
    };
    const Case cases[] = {
        {"another generic command", otherGeneric, {},
         dravo::core::statuses::onlyNVMeCommandsSupported()},
        {"data out short of its length", setFeatures, dravo::core::Payload(100), dravo::core::statuses::invalidArguments()},
        {"firmware chunk longer than its length", download, dravo::core::Payload(8192),
         dravo::core::statuses::invalidArguments()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rig.send(c.command, c.payload).getStatus(), c.status);
    }
    // Checked once after the loop: the journal was empty when the rig was ready, so this covers
    // the three refusals together.
    EXPECT_TRUE(requests(*rig.machine).empty());
}

TEST(LsiNvmePath, WithoutRoutineEveryCommandGets28)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    // The connection is made but not opened, so there is no routine to call. Identify and reset
    // must both report 28, and test() must answer false.
    dravo::command_paths::nvme::lsi::CommandPath path(connect(LSI_TEST_LIBRARY, false));
    EXPECT_EQ(path.sendCommand(identifyController(), {}, address(3, NvmeDevice)).getStatus(), Status(6, 28, ""));
    EXPECT_EQ(path.sendCommand(dravo::commands::generic_ioctl::Reset(), {}, address(3, NvmeDevice)).getStatus(),
              Status(6, 28, ""));
    EXPECT_FALSE(path.test(address(3, NvmeDevice)));
}

TEST(LsiNvmePath, TimeoutGoesAsWholeSecondsRoundedUp)
{
    Rig rig;
    // The timeout is set in nanoseconds: 1.5 seconds goes out as 2, where rounding down would
    // allow the drive less time than was asked for.
    rig.path.setTimeout(1500000000ull);
    rig.send(identifyController());
    EXPECT_EQ(requests(*rig.machine).at(0).field(block::TIMEOUT, 2), 2u);
}

}  // namespace nvme_path_test_file
