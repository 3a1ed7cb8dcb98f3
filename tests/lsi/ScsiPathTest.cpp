// The SCSI LSI path: the pass-through block as the library received it, the sense judgement,
// the data length the library reports, and the REQUEST SENSE test.
#include <gtest/gtest.h>

#include "dravo/command_paths/common/scsi/command_path_scsi_lsi/CommandPath_SCSI_LSI.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace lsi_scsi_path_test_file {

using namespace lsitest;
using dravo::core::Status;
namespace block = dravo::command_paths::scsi::lsi::block;

// Tests send SCSI commands through one command path on a simulated machine and compare two sides:
// the result handed to the caller and the request block the library was given. Faults are JSON
// entries placed in the machine before the path connects, which is why the sense helpers return
// hex text instead of bytes. The rig clears the journal after connecting, so request 0 is the
// first one a test caused. Status equality leaves the message out, so message texts get checks of
// their own.
std::string fixedSense(unsigned responseCode, unsigned key, unsigned asc)
{
    std::vector<std::uint8_t> s(18, 0);
    s[0] = static_cast<std::uint8_t>(responseCode);
    s[2] = static_cast<std::uint8_t>(key);
    // The additional sense length counts the bytes after byte 7: 8 + 10 = 18, the size of the
    // vector.
    s[7] = 10;
    s[12] = static_cast<std::uint8_t>(asc);
    std::string text;
    // Two hex digits and the terminating NUL. A byte never needs more, and the zero padding keeps
    // 0x0B as "0b", so positions in the text stay aligned.
    char two[3];
    for (auto b : s) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

// Descriptor format holds the key in byte 1 and the ASC in byte 2, not in bytes 2 and 12 as the
// fixed format does. Key 5 with ASC 0x24 gives "7205240000000000", a header of 8 bytes with no
// descriptors after it.
std::string descriptorSense(unsigned key, unsigned asc)
{
    char text[32];
    std::snprintf(text, sizeof text, "72%02x%02x0000000000", key, asc);
    return text;
}

// The block count goes into the low byte of the CDB's transfer length only, so it must stay below
// 256 to agree with transferBlocks.
dravo::commands::scsi::Command read10(std::uint32_t blocks)
{
    dravo::commands::scsi::ReadCommand read("Read10");
    read.cdb = dravo::core::Payload(10);
    read.cdb.data()[0] = 0x28;
    read.cdb.data()[8] = static_cast<std::uint8_t>(blocks);
    read.transferBlocks = blocks;
    return read;
}

// Counterpart of read10 with the same one-byte limit. The block count, not the payload handed to
// send, fixes the transfer length: one block is 512 bytes.
dravo::commands::scsi::Command write10(std::uint32_t blocks)
{
    dravo::commands::scsi::WriteCommand write("Write10");
    write.cdb = dravo::core::Payload(10);
    write.cdb.data()[0] = 0x2A;
    write.cdb.data()[8] = static_cast<std::uint8_t>(blocks);
    write.transferBlocks = blocks;
    return write;
}

struct Rig {
    explicit Rig(const nlohmann::json& faults = nlohmann::json::array())
        : machine(withFaults(lsiMachine(), faults)), path(connect())
    {
        // Connecting may leave requests in the journal; without this, index 0 would not be sure to
        // be the command under test.
        machine->clearJournal();
    }
    dravo::core::CommandResult send(const dravo::core::Command& command, const dravo::core::Payload& payload = {})
    {
        return path.sendCommand(command, payload, address(3, ScsiDevice));
    }
    // Declared before the path because members are initialised in this order: the machine with its
    // faults has to be installed when connect() runs.
    testsupport::InstalledMachine machine;
    dravo::command_paths::scsi::lsi::CommandPath path;
};

TEST(LsiScsiPath, DataInBlockAndTheReportedData)
{
    Rig rig;
    const auto result = rig.send(read10(1));
    ASSERT_EQ(result.getStatus(), dravo::core::statuses::success());
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.type, 6u);
    EXPECT_EQ(r.command, 0u);
    // 512 data bytes plus the 64 that precede them in the block.
    EXPECT_EQ(r.size, 576u);
    EXPECT_EQ(r.field(block::DEVICE, 2), ScsiDevice);
    EXPECT_EQ(r.field(block::ONE, 2), 1u);
    // Direction 2 is data in; the write test further down expects 1.
    EXPECT_EQ(r.field(block::DIRECTION, 1), 2u);
    EXPECT_EQ(r.field(block::TIMEOUT, 2), 5u);
    EXPECT_EQ(r.field(block::CDB_LENGTH, 1), 10u);
    EXPECT_EQ(r.field(block::CDB, 1), 0x28u);
    EXPECT_EQ(r.field(block::DATA_LENGTH, 4), 512u);
    EXPECT_EQ(result.getOutputPayload().size(), 512u);
}

// The limit is inclusive: 16 bytes pass and 17 are refused.
TEST(LsiScsiPath, CdbLengthLimit)
{
    Rig rig;
    dravo::testsupport::LogCapture log;
    for (std::uint32_t length : {16u, 17u}) {
        dravo::commands::scsi::NonDataCommand command("Long");
        command.cdb = dravo::core::Payload(length);
        command.cdb.data()[0] = 0x00;  // TEST UNIT READY, padded
        const auto result = rig.send(command);
        if (length == 16) {
            EXPECT_EQ(result.getStatus(), dravo::core::statuses::success());
        } else {
            EXPECT_EQ(result.getStatus(), Status(29, ""));
            // A refused command leaves no command in the result.
            EXPECT_EQ(result.command, nullptr);
            EXPECT_TRUE(log.hasMessageContaining("CDB is too large (17). Only room for 16"));
        }
    }
    // Both lengths go through one rig, so a single request shows that the 17-byte CDB was stopped
    // before the library.
    EXPECT_EQ(requests(*rig.machine).size(), 1u);
}

TEST(LsiScsiPath, SenseJudgement)
{
    struct Case {
        const char* what;
        std::string sense;
        Status status;
    };
    // The key alone does not decide. Key 0x0B passes with ASC 0 and fails with 0x47, while key 0
    // fails with ASC 0x06. 0xF0 is 0x70 with the valid bit set and has to be judged like 0x70.
    const Case cases[] = {
        {"fixed with the valid bit, illegal request", fixedSense(0xF0, 5, 0x24), Status(11, "")},
        {"descriptor format is not judged here", descriptorSense(5, 0x24), dravo::core::statuses::success()},
        {"aborted command without a code", fixedSense(0x70, 0x0B, 0), dravo::core::statuses::success()},
        {"aborted command with a code", fixedSense(0x70, 0x0B, 0x47), Status(11, "")},
        {"recovered error", fixedSense(0x70, 1, 0x17), dravo::core::statuses::success()},
        {"no sense with ASC 06h", fixedSense(0x70, 0, 0x06), Status(11, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, so one fault cannot reach the next. Type 6 and command 0 are
        // the values a pass-through request carries.
        Rig rig(nlohmann::json::array({nlohmann::json{{"type", 6}, {"command", 0}, {"sense", c.sense}}}));
        const auto result = rig.send(read10(1));
        EXPECT_EQ(result.getStatus(), c.status);
        // Data is handed on only with a good status: 512 bytes for code 0, none when the sense
        // fails the command.
        EXPECT_EQ(result.getOutputPayload().size(), c.status.code == 0 ? 512u : 0u);
    }
}

TEST(LsiScsiPath, LibraryFailureKeepsTheSense)
{
    Rig rig(nlohmann::json::array({nlohmann::json{{"type", 6}, {"command", 0}, {"returnCode", 9}}}));
    dravo::testsupport::LogCapture log;
    const auto result = rig.send(read10(1));
    // The library's return code 9 becomes the code of the status, under category 6.
    EXPECT_EQ(result.getStatus(), Status(6, 9, ""));
    EXPECT_EQ(result.getStatus().message, "LSI failured reported.");
    EXPECT_TRUE(log.hasMessageContaining("LSI failure reported: 9"));
    // The protocol result stays available after a library failure, although no data is reported.
    EXPECT_NE(result.protocolResult, nullptr);
    EXPECT_EQ(result.getOutputPayload().size(), 0u);
}

TEST(LsiScsiPath, DataOutLongerThanItsLengthIsCut)
{
    Rig rig;
    dravo::testsupport::LogCapture log;
    dravo::core::Payload payload(1000);
    // Neighbouring bytes differ in this pattern, so data copied from a slightly wrong offset would
    // not compare equal.
    for (std::uint32_t i = 0; i < 1000; ++i) payload.data()[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(rig.send(write10(1), payload).getStatus(), dravo::core::statuses::success());
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.size, 576u);
    EXPECT_EQ(r.field(block::DIRECTION, 1), 1u);
    // Everything from the data offset to the end of the block must be the first 512 payload bytes,
    // so nothing of the other 488 follows.
    EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin() + block::DATA, r.block.end()),
              std::vector<std::uint8_t>(payload.data(), payload.data() + 512));
    EXPECT_TRUE(log.hasMessageContaining("Not all input payload data was used. Input size = 1000 and Transfer size = 512"));
}

TEST(LsiScsiPath, ReportedLengthBeyondTheTransferIsClamped)
{
    // The fault claims 5000 bytes for a 512-byte transfer. The command still succeeds, and the
    // output keeps the transfer size.
    Rig rig(nlohmann::json::array({nlohmann::json{{"type", 6}, {"command", 0}, {"dataLength", 5000}}}));
    dravo::testsupport::LogCapture log;
    const auto result = rig.send(read10(1));
    EXPECT_EQ(result.getStatus(), dravo::core::statuses::success());
    EXPECT_EQ(result.getOutputPayload().size(), 512u);
    EXPECT_TRUE(log.hasMessageContaining("The library reports 5000 data bytes"));
}

// Unlike an ordinary write, whose surplus is cut, a firmware chunk of 1000 bytes against a stated
// 4096 is refused before any request goes out.
TEST(LsiScsiPath, FirmwareChunkMustMatchItsLength)
{
    Rig rig;
    dravo::commands::scsi::WriteBuffer writeBuffer;
    writeBuffer.transferBytes = 4096;
    EXPECT_EQ(rig.send(writeBuffer, dravo::core::Payload(1000)).getStatus(), dravo::core::statuses::invalidArguments());
    EXPECT_TRUE(requests(*rig.machine).empty());
}

TEST(LsiScsiPath, RequestSenseTest)
{
    struct Case {
        const char* what;
        // Holds only what varies; the loop adds the type and command that make it match. An empty
        // object means that no fault is installed at all.
        nlohmann::json fault;
        bool passes;
    };
    const Case cases[] = {
        {"all-zero sense", nlohmann::json::object(), true},
        {"recovered error", {{"sense", fixedSense(0x70, 1, 0)}}, true},
        {"not ready", {{"sense", fixedSense(0x70, 2, 0x04)}}, false},
        {"library failure", {{"returnCode", 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json faults = nlohmann::json::array();
        if (!c.fault.empty()) {
            nlohmann::json fault = c.fault;
            fault["type"] = 6;
            fault["command"] = 0;
            faults.push_back(fault);
        }
        Rig rig(faults);
        EXPECT_EQ(rig.path.test(address(3, ScsiDevice)), c.passes);
        // Checked for the failing cases too: the command is REQUEST SENSE (0x03), with an
        // allocation length of 255 in CDB byte 4.
        const Request r = requests(*rig.machine).at(0);
        EXPECT_EQ(r.field(block::CDB, 1), 0x03u);
        EXPECT_EQ(r.field(block::CDB + 4, 1), 0xFFu);
    }
}

}  // namespace lsi_scsi_path_test_file
