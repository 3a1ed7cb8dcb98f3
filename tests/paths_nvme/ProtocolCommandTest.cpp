// Whole commands through the storage protocol command: the direction rows, the timeout and the
// verdicts on the drive's status and the driver's return status.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/paths_nvme/NvmeRig.h"

namespace protocol_command_test_file {

using namespace nvmetest;
namespace cmd = dravo::commands::nvme;

// A vendor command that both sends and receives its data area.
struct VendorBidirectional : dravo::core::CloneableCommand<VendorBidirectional, cmd::VendorSpecific> {
    VendorBidirectional() : CloneableCommand("VendorBidirectional")
    {
        // Just the opcode and the length are set here; DirectionRows expects 4096 bytes in both
        // directions from that.
        submissionEntry.cdw0 = 0xC2;
        transferBytes = 4096;
    }
};

TEST(InboxNvmeProtocolCommand, DirectionRows)
{
    // The offsets follow from the layout: 80 bytes of fixed fields and the 64-byte command put the
    // data area at 144, and 4096 bytes of data end at 4240. specific is 1 for an admin command and
    // 2 for an I/O command.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<cmd::Command>()> make;
        std::uint64_t toLength, toOffset, fromLength, fromOffset, specific;
        std::uint32_t inSize;
        bool payloadSent;
        std::uint32_t output;
    };
    // Where data goes one way, the unused direction has length 0 and its offset points behind the
    // data, at 4240. The bidirectional row has both offsets at 144, so both directions share one
    // area and the request stays at 4240 bytes instead of 8336.
    const Case cases[] = {
        {"Format NVM, no data",
         [] { return std::make_unique<cmd::FormatNVM>(); }, 0, 144, 0, 144, 1, 144, false, 0},
        {"vendor read of 4096 bytes",
         [] { auto c = std::make_unique<cmd::VUReadCommand>(); c->setNumberOfDwords(1024); return c; },
         0, 4240, 4096, 144, 1, 4240, false, 4096},
        {"namespace create, data out",
         [] { return std::make_unique<cmd::NamespaceManagement>(); }, 4096, 144, 0, 4240, 1, 4240, true, 0},
        {"bidirectional vendor command",
         [] { return std::make_unique<VendorBidirectional>(); }, 4096, 144, 4096, 144, 1, 4240, true, 4096},
        {"I/O vendor command",
         [] { auto c = std::make_unique<cmd::VUNonDataCommand>(); c->admin = false; c->submissionEntry.cdw0 = 0x90;
              return c; }, 0, 144, 0, 144, 2, 144, false, 0},
    };
    // Shorter than the 4096-byte transfer on purpose: the remaining 3712 bytes show whether the
    // path fills the tail with zeros.
    const std::vector<unsigned char> structure(384, 0x5C);
    for (const auto& c : cases) {
        // A new rig for each row keeps earlier requests out of the record, since only() fails when
        // it finds more than one.
        Rig rig;
        auto command = c.make();
        command->submissionEntry.cdw12 = 0xABCD0123;
        auto payload = c.payloadSent ? bytes(structure) : dravo::core::Payload();
        auto result = rig.path.sendCommand(*command, payload, rig.attributes);
        // Category 1 is a Windows error, meaning the call itself failed. A refusal by the drive is
        // accepted here, as this test is about the request and not its outcome.
        ASSERT_NE(result.status.category, 1) << c.what << ": " << result.status.message;
        auto p = rig.only(PROTOCOL);
        EXPECT_EQ(p.inSize, c.inSize) << c.what;
        EXPECT_EQ(p["Version"], 1u) << c.what;
        EXPECT_EQ(p["Length"], 84u) << c.what;
        EXPECT_EQ(p["ProtocolType"], 3u) << c.what;
        EXPECT_EQ(p["Flags"], 0x80000000u) << c.what;
        EXPECT_EQ(p["CommandLength"], 64u) << c.what;
        EXPECT_EQ(p["ErrorInfoLength"], 0u) << c.what;
        EXPECT_EQ(p["ErrorInfoOffset"], 144u) << c.what;
        EXPECT_EQ(p["ToDeviceLength"], c.toLength) << c.what;
        EXPECT_EQ(p["ToDeviceOffset"], c.toOffset) << c.what;
        EXPECT_EQ(p["FromDeviceLength"], c.fromLength) << c.what;
        EXPECT_EQ(p["FromDeviceOffset"], c.fromOffset) << c.what;
        EXPECT_EQ(p["CommandSpecific"], c.specific) << c.what;
        // Only the low byte of dword 0 is the opcode; the bits above it hold flags and the command
        // identifier.
        EXPECT_EQ(p["Opcode"], command->submissionEntry.cdw0 & 0xFF) << c.what;
        EXPECT_EQ(p["CDW12"], 0xABCD0123u) << c.what;
        if (c.payloadSent) {
            // The structure at 144, zero-filled to the transfer length.
            ASSERT_EQ(p.data.size(), 4096u) << c.what;
            EXPECT_TRUE(std::equal(structure.begin(), structure.end(), p.data.begin())) << c.what;
            EXPECT_TRUE(std::all_of(p.data.begin() + 384, p.data.end(), [](BYTE b) { return b == 0; })) << c.what;
        }
        EXPECT_EQ(result.outputPayload.size(), c.output) << c.what;
        EXPECT_NE(result.protocolResult, nullptr) << c.what;
    }
}

// The expected values come from the 0xC2 entry in nvmeMachine: data beginning A5 A5 and a
// completion dword 0 of 7. 1024 dwords of 4 bytes make the 4096-byte answer.
TEST(InboxNvmeProtocolCommand, VendorReadReturnsTheDrivesDataAndDword0)
{
    Rig rig;
    cmd::VUReadCommand read;
    read.setNumberOfDwords(1024);
    auto result = rig.path.sendCommand(read, dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    ASSERT_EQ(result.outputPayload.size(), 4096u);
    EXPECT_EQ(result.outputPayload.data()[0], 0xA5);
    EXPECT_EQ(result.outputPayload.data()[1], 0xA5);
    const auto* nvme = dynamic_cast<const dravo::protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(nvme, nullptr);
    ASSERT_EQ(nvme->completion.size(), 16u);
    std::uint32_t dw0 = 0;
    std::memcpy(&dw0, nvme->completion.data(), 4);
    EXPECT_EQ(dw0, 7u);
}

TEST(InboxNvmeProtocolCommand, TimeoutInWholeSecondsRoundedUp)
{
    Rig rig;
    cmd::FormatNVM format;
    rig.path.sendCommand(format, dravo::core::Payload(), rig.attributes);
    // 1.5 s in nanoseconds must arrive as 2, since rounding down to 1 would give the command less
    // time than was asked for. The first request, sent before any timeout was set, shows the
    // default of 60 s.
    rig.path.setTimeout(1500000000ULL);
    rig.path.sendCommand(format, dravo::core::Payload(), rig.attributes);
    auto sent = rig.sent(PROTOCOL);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["TimeOut"], 60u);
    EXPECT_EQ(sent[1]["TimeOut"], 2u);
}

TEST(InboxNvmeProtocolCommand, Verdicts)
{
    struct Case {
        const char* what;
        nlohmann::json settings;
        dravo::core::Status status;
        const char* message;
        bool io = false;
    };
    // errorCode is laid out like the completion's status word: bit 0 is the phase tag, bits 8:1
    // the status code and bit 15 do-not-retry. 8002h is therefore status code 1 with do-not-retry,
    // while 0001h holds no error at all. A returnStatus of 1 is the driver's success value; the
    // other values become the code of a category 13 status.
    const Case cases[] = {
        {"do-not-retry with status code 1", {{"errorCode", 0x8002}, {"returnStatus", 1}},
         dravo::core::statuses::nvmeCommandProblem(), "NVMe command reported a problem."},
        {"phase tag only", {{"errorCode", 0x0001}, {"returnStatus", 1}}, dravo::core::statuses::success(),
         "Completed successfully."},
        {"busy driver", {{"returnStatus", 5}}, dravo::core::Status(13, 5, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: _STORAGE_PROTOCOL_STATUS_BUSY"},
        {"status beyond the table", {{"returnStatus", 9}}, dravo::core::Status(13, 9, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: Unknown value"},
        {"pending is no success", {{"returnStatus", 0}}, dravo::core::Status(13, 0, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: _STORAGE_PROTOCOL_STATUS_PENDING"},
        // Windows' own values: 8 is a request the driver throttled, FFh one it does not support.
        {"throttled request", {{"returnStatus", 8}}, dravo::core::Status(13, 8, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: _STORAGE_PROTOCOL_STATUS_THROTTLED_REQUEST"},
        {"not supported", {{"returnStatus", 0xFF}}, dravo::core::Status(13, 0xFF, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: _STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED"},
        {"an I/O command the driver does not pass on", nlohmann::json::object(), dravo::core::Status(13, 0xFF, ""),
         "The IOCTL_STORAGE_PROTOCOL_COMMAND return status denotes: _STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED", true},
    };
    for (const auto& c : cases) {
        Rig rig(nvmeMachine(c.settings));
        cmd::VUReadCommand read;
        read.setNumberOfDwords(1024);
        // Clearing admin turns the same vendor read into an I/O command, which the driver answers
        // with FFh although this row has no settings.
        read.admin = !c.io;
        auto result = rig.path.sendCommand(read, dravo::core::Payload(), rig.attributes);
        // The expected statuses of category 13 have an empty text while the results do not, so
        // this comparison goes by category and code, and the text needs its own check.
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.status.message, c.message) << c.what;
        // The drive's answer stays available whatever the verdict.
        EXPECT_NE(result.protocolResult, nullptr) << c.what;
        EXPECT_EQ(result.outputPayload.size(), 4096u) << c.what;
    }
}

TEST(InboxNvmeProtocolCommand, ADriveErrorIsReportedWithItsCompletion)
{
    Rig rig;
    // nvmeMachine defines 0xC2 alone, so the drive itself fails this command although the driver
    // takes the request. The completion must then show the failure too, not just the path's
    // status.
    cmd::VUNonDataCommand unknown;  // C0h: no vendor command of that opcode on this drive
    auto result = rig.path.sendCommand(unknown, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::statuses::nvmeCommandProblem());
    const auto* nvme = dynamic_cast<const dravo::protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(nvme, nullptr);
    EXPECT_NE(nvme->getStatus(), dravo::core::statuses::success());
}

TEST(InboxNvmeProtocolCommand, APayloadLongerThanTheTransferIsRefused)
{
    Rig rig;
    cmd::NamespaceManagement create;
    // One byte more than the 4096-byte transfer of this command is enough for a refusal. sent()
    // without a code covers requests of each kind, so the check below proves that nothing reached
    // the driver.
    auto result = rig.path.sendCommand(create, bytes(std::vector<unsigned char>(4097, 1)), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::statuses::invalidArguments());
    EXPECT_TRUE(rig.sent().empty());
}

}  // namespace protocol_command_test_file
