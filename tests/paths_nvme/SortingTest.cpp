// Which request the inbox NVMe path turns each command into, transfer lengths, the per-request
// device connection and how a refused call comes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/System.win.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/paths_nvme/NvmeRig.h"
#include "tests/support/LogCapture.h"

namespace sorting_test_file {

using namespace nvmetest;
namespace cmd = dravo::commands::nvme;
using dravo::command_paths::nvme::msft::CommandPath;

// A vendor command by class only: opcode and name of a standard command.
struct VendorNamedIdentify : dravo::core::CloneableCommand<VendorNamedIdentify, cmd::VendorSpecific> {
    // The class says vendor command, but name and opcode 06h say Identify. The table below expects
    // a property query for it, which shows that the class alone does not lead to the protocol
    // command.
    VendorNamedIdentify() : CloneableCommand("Identify")
    {
        submissionEntry.cdw0 = 0x06;
        dataIn = true;
        transferBytes = 4096;
        submissionEntry.cdw10 = 1;
    }
};

// Gives a bare admin-class command whose opcode and queue are set by hand, so that sorting by
// opcode range can be tested apart from sorting by class.
std::unique_ptr<cmd::Command> adminWithOpcode(std::uint8_t opcode, bool admin)
{
    auto c = std::make_unique<cmd::AdminCommand>();
    c->submissionEntry.cdw0 = opcode;
    c->admin = admin;
    return c;
}

TEST(InboxNvmeSorting, EachCommandGoesToItsRequestOrIsRefused)
{
    // make builds a new command for each row. With status -1 the test checks just the request that
    // was sent, because the simulated drive may well refuse such an empty command.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<cmd::Command>()> make;
        DWORD code;  // 0: nothing may be sent
        int status;  // expected category-0 code, -1 for "whatever the drive says"
    };
    const Case cases[] = {
        {"Identify", [] { auto c = std::make_unique<cmd::Identify>(); c->setCNS(1); return c; }, QUERY, 0},
        {"GetLogPage", [] { auto c = std::make_unique<cmd::GetLogPage>(); c->transferBytes = 512;
                            c->submissionEntry.cdw10 = 0x02; c->setNamespaceId(0xFFFFFFFF); return c; }, QUERY, 0},
        {"GetFeatures", [] { auto c = std::make_unique<cmd::GetFeatures>(); c->submissionEntry.cdw10 = 0x04;
                             return c; }, QUERY, 0},
        {"vendor class named Identify", [] { return std::make_unique<VendorNamedIdentify>(); }, QUERY, 0},
        {"vendor class", [] { auto c = std::make_unique<cmd::VUReadCommand>(); c->setNumberOfDwords(1024);
                              return c; }, PROTOCOL, 0},
        {"admin C0h and above", [] { return adminWithOpcode(0xC5, true); }, PROTOCOL, -1},
        {"I/O 80h and above", [] { return adminWithOpcode(0x81, false); }, PROTOCOL, -1},
        {"FormatNVM", [] { return std::make_unique<cmd::FormatNVM>(); }, PROTOCOL, -1},
        {"Sanitize", [] { return std::make_unique<cmd::Sanitize>(); }, PROTOCOL, -1},
        {"NamespaceManagement", [] { return std::make_unique<cmd::NamespaceManagement>(); }, PROTOCOL, -1},
        {"NamespaceAttachment", [] { return std::make_unique<cmd::NamespaceAttachment>(); }, PROTOCOL, -1},
        {"DeviceSelfTest", [] { return std::make_unique<cmd::DeviceSelfTest>(); }, PROTOCOL, -1},
        {"FirmwareImageDownload", [] { auto c = std::make_unique<cmd::FirmwareImageDownload>();
                                       // Zero length fits the empty payload that the loop sends
                                       // with each command.
                                       c->transferBytes = 0; return c; }, FW_DOWNLOAD, -1},
        {"FirmwareActivate", [] { return std::make_unique<cmd::FirmwareCommit>(); }, FW_ACTIVATE, -1},
        {"SetFeatures 04h", [] { auto c = std::make_unique<cmd::SetFeatures>(); c->submissionEntry.cdw10 = 0x04;
                                 c->submissionEntry.cdw11 = 343; return c; }, TEMPERATURE, 0},
        {"SetFeatures 06h", [] { auto c = std::make_unique<cmd::SetFeatures>(); c->submissionEntry.cdw10 = 0x06;
                                 return c; }, SET_PROPERTY, -1},
        {"SecuritySend 81h", [] { return std::make_unique<cmd::SecuritySend>(); }, 0, 46},
        {"SecurityReceive", [] { return std::make_unique<cmd::SecurityReceive>(); }, 0, 46},
        {"AsynchronousEventRequest", [] { return std::make_unique<cmd::AsynchronousEventRequest>(); }, 0, 46},
        {"a standard I/O command", [] { auto c = adminWithOpcode(0x02, false); return c; }, 0, 46},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto command = c.make();
        auto result = rig.path.sendCommand(*command, dravo::core::Payload(), rig.attributes);
        auto sent = rig.sent();
        if (c.code == 0) {
            EXPECT_TRUE(sent.empty()) << c.what;
            // The start time is unset when nothing was sent, so a caller can tell a refusal by the
            // path from a command that ran and failed.
            EXPECT_TRUE(result.startTime.is_not_a_date_time()) << c.what;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent[0].code, c.code) << c.what;
        }
        if (c.status >= 0) {
            EXPECT_EQ(result.status, dravo::core::Status(c.status, "")) << c.what << ": " << result.status.message;
        }
        // The command is kept in the result even when it was refused, unlike the ATA command in
        // the next test.
        ASSERT_NE(result.command, nullptr) << c.what;
        EXPECT_EQ(result.command->getName(), command->getName()) << c.what;
    }
}

TEST(InboxNvmeSorting, OtherCommandSetsAreRefusedWithoutBeingStored)
{
    Rig rig;
    dravo::commands::ata::IdentifyDevice identify;
    // The result must hold neither the command nor the three payload bytes, so the refusal has to
    // come before the path stores its arguments.
    auto result = rig.path.sendCommand(identify, bytes({1, 2, 3}), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::statuses::onlyNVMeCommandsSupported());
    EXPECT_EQ(result.command, nullptr);
    EXPECT_EQ(result.inputPayload.size(), 0u);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(InboxNvmeLengths, BlocksBytesAndProductsBeyond32Bits)
{
    // With a block count the length is blocks times sector size: 8 * 4096 = 32768. Without a
    // SectorSize attribute 512 is used, so the same command gives 8 * 512 = 4096.
    dravo::core::AttributeCollection sector4k;
    sector4k.setUInt32(dravo::core::attributes::SectorSize(), 4096);
    cmd::VUReadCommand blocks;
    blocks.transferBytes = 0;
    blocks.transferBlocks = 8;
    EXPECT_EQ(CommandPath::getDataLength(blocks, sector4k), 32768u);
    EXPECT_EQ(CommandPath::getDataLength(blocks, {}), 4096u);

    cmd::VUReadCommand huge;
    // 2^32 is one more than 32 bits can hold. Keeping the low 32 bits leaves 0, and the warning is
    // the only sign of the loss, since the function returns no status.
    huge.transferBytes = 0x100000000ULL;
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(CommandPath::getDataLength(huge, {}), 0u);
    EXPECT_TRUE(log.hasMessageContaining("more than 0xFFFFFFFFF bytes of data. Chopping it down."));

    // A block product that does not fit is refused, never sent cut short.
    Rig rig;
    rig.attributes.setUInt32(dravo::core::attributes::SectorSize(), 4096);
    cmd::VUReadCommand vendor;
    cmd::GetLogPage logPage;
    cmd::FirmwareImageDownload download;
    // The casts give the list one element type, as the three commands have different classes. They
    // cover the protocol command, the property query and the firmware download, each of which
    // needs the length.
    for (cmd::Command* c : {static_cast<cmd::Command*>(&vendor), static_cast<cmd::Command*>(&logPage),
                            static_cast<cmd::Command*>(&download)}) {
        // The product is 2^33, whose low 32 bits are 0. Cut down to that, the request would look
        // like a command without data, so the path has to notice the overflow and refuse.
        c->transferBlocks = 0x200000;  // 2^21 blocks of 2^12 bytes
        auto result = rig.path.sendCommand(*c, dravo::core::Payload(), rig.attributes);
        EXPECT_EQ(result.status, dravo::core::statuses::invalidArguments()) << c->getName();
    }
    EXPECT_TRUE(rig.sent().empty());
}

TEST(InboxNvmeConnections, ADeviceConnectionThatFailsToOpenLeavesTheNextRequestOnTheShared)
{
    auto doc = nvmeMachine();
    // The fault hits the disk path alone. The port was opened under another path and still works,
    // so the failure is limited to requests that need the disk.
    doc["faults"] = {{{"operation", "open"}, {"path", DISK_PATH}, {"error", 2}}};
    Rig rig(doc);
    cmd::GetLogPage log;
    log.submissionEntry.cdw10 = 0x02;
    log.transferBytes = 512;
    // A single namespace makes the path open the disk for this request, which is where error 2
    // occurs. The status gives it as category 1 with the Windows code.
    log.setNamespaceId(1);
    auto failed = rig.path.sendCommand(log, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(failed.status, dravo::core::Status(1, 2, ""));
    EXPECT_EQ(sim::openDeviceHandles(DISK_PATH), 0u);
    EXPECT_TRUE(rig.sent().empty());

    cmd::Identify identify;
    identify.setCNS(1);
    // This Identify uses the port. If the path had kept the connection that failed to open, the
    // request would fail or go to the wrong target.
    auto result = rig.path.sendCommand(identify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    EXPECT_EQ(rig.only(QUERY).target, "port0");
}

TEST(InboxNvmeConnections, RefusedCallGivesTheWindowsErrorAndNoOutput)
{
    auto doc = nvmeMachine();
    // Here the opened handle is fine and the control call itself fails, with error 5, on each
    // query.
    doc["faults"] = {{{"operation", "ioctl"}, {"ioctl", QUERY}, {"error", 5}}};
    Rig rig(doc);
    cmd::Identify identify;
    identify.setCNS(1);
    auto result = rig.path.sendCommand(identify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::Status(1, 5, ""));
    EXPECT_EQ(result.status.message, dravo::core::getOSErrorMessage(5));
    EXPECT_FALSE(result.status.message.empty());
    EXPECT_EQ(result.outputPayload.size(), 0u);
    EXPECT_EQ(result.protocolResult, nullptr);
    // The fault is still in place, so the path's own test must report failure as well.
    EXPECT_FALSE(rig.path.test(rig.attributes));
}

TEST(InboxNvmeConnections, TestAndCloneOnTheSharedConnection)
{
    Rig rig;
    dravo::testsupport::LogCapture log;
    EXPECT_TRUE(rig.path.test(rig.attributes));
    EXPECT_TRUE(log.hasMessageContaining("Test result: True"));
    // Timeouts are held in nanoseconds: 60 s by default, and the 7 s set below read back as
    // 7000000000.
    EXPECT_EQ(rig.path.getTimeout(), 60000000000ULL);

    rig.path.setTimeoutSeconds(7);
    auto copy = rig.path.clone();
    EXPECT_EQ(copy->getName(), "nvme::msft");
    // Compares pointers: the clone uses the same open connection, it does not open a second one.
    EXPECT_EQ(copy->getConnection(), rig.port);
    EXPECT_EQ(copy->getTimeout(), 7000000000ULL);
    EXPECT_NE(dynamic_cast<CommandPath*>(copy.get()), nullptr);
}

}  // namespace sorting_test_file
