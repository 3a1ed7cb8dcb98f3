// Identify, Get Log Page and Get Features as storage property queries, checked as the driver
// decoded them, and their answers as the path hands them back.
#include <gtest/gtest.h>

#include <cstring>

#include "dravo/commands/nvme/Command.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "tests/paths_nvme/NvmeRig.h"

namespace query_test_file {

using namespace nvmetest;
namespace cmd = dravo::commands::nvme;

// Gives dword 0 of the completion, where NVMe puts a command's own result. When there is no
// 16-byte completion it records a failure and returns 0; the calling test goes on, so a 0 from
// here can also mean that nothing was found.
std::uint32_t completionDword0(const dravo::core::CommandResult& result)
{
    const auto* nvme = dynamic_cast<const dravo::protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    if (nvme == nullptr || nvme->completion.size() != 16) {
        ADD_FAILURE() << "no 16-byte completion";
        return 0;
    }
    std::uint32_t dw0 = 0;
    std::memcpy(&dw0, nvme->completion.data(), 4);
    return dw0;
}

TEST(InboxNvmeQuery, IdentifyControllerAndNamespaceGoAsAdapterProperties)
{
    Rig rig;
    cmd::Identify controller;
    controller.setCNS(1);
    auto result = rig.path.sendCommand(controller, dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    auto q = rig.only(QUERY);
    EXPECT_EQ(q.target, "port0");
    // The protocol data starts at byte 8 of the query, and DataOffset 40 counts from there, which
    // puts the answer at byte 48. 48 + 4096 is 4144; the buffer is 4 bytes longer, in both
    // directions.
    EXPECT_EQ(q.inSize, 4148u);
    EXPECT_EQ(q.outSize, 4148u);
    EXPECT_EQ(q["PropertyId"], 49u);
    EXPECT_EQ(q["QueryType"], 0u);
    EXPECT_EQ(q["ProtocolType"], 3u);
    EXPECT_EQ(q["DataType"], 1u);
    EXPECT_EQ(q["RequestValue"], 1u);
    EXPECT_EQ(q["RequestSubValue"], 0u);
    EXPECT_EQ(q["DataOffset"], 40u);
    EXPECT_EQ(q["DataLength"], 4096u);
    // The driver reports 48 + 4096 bytes; the output is the data alone.
    EXPECT_EQ(result.outputPayload.size(), 4096u);
    // Bytes 4 to 23 of the Identify Controller data are the serial number, padded with blanks.
    EXPECT_EQ(text(result.outputPayload, 4, 20), "NV1");
    EXPECT_EQ(completionDword0(result), 0u);

    cmd::Identify ns;
    ns.setCNS(0);
    ns.setNamespaceId(1);
    result = rig.path.sendCommand(ns, dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    // The rig now holds two queries, so only() would fail here; back() is the later one. For
    // Identify the CNS value travels in RequestValue and the namespace in RequestSubValue.
    auto second = rig.sent(QUERY).back();
    EXPECT_EQ(second.target, "port0");
    EXPECT_EQ(second["PropertyId"], 49u);
    EXPECT_EQ(second["RequestValue"], 0u);
    EXPECT_EQ(second["RequestSubValue"], 1u);
}

TEST(InboxNvmeQuery, OtherIdentifyCnsValuesAreRefused)
{
    Rig rig;
    cmd::Identify list;
    // The path passes on CNS 0 and 1, as the test above shows. For 2 it answers by itself, so
    // there is neither data nor a completion to hand back.
    list.setCNS(2);
    auto result = rig.path.sendCommand(list, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::statuses::unsupportedIdentifyCns());
    EXPECT_EQ(result.outputPayload.size(), 0u);
    EXPECT_EQ(result.protocolResult, nullptr);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(InboxNvmeQuery, LogPagesOfOneNamespaceGoToTheDiskAsDeviceProperties)
{
    // Property 49 asks the adapter and 50 the device. A log page for namespace 1 needs the disk's
    // handle, while the broadcast value FFFFFFFFh and 0 name no single namespace and stay on the
    // port.
    struct Case {
        std::uint32_t nsid;
        const char* target;
        std::uint64_t property;
    } cases[] = {{1, "disk0", 50}, {0xFFFFFFFF, "port0", 49}, {0, "port0", 49}};
    for (const auto& c : cases) {
        Rig rig;
        cmd::GetLogPage log;
        // Has to agree with the dword count in cdw10 below, which is zero-based: (127 + 1) * 4 =
        // 512.
        log.transferBytes = 512;
        log.setNamespaceId(c.nsid);
        // LID 02h, retain asynchronous event (bit 15), log specific field Ah (bits 11:8).
        log.submissionEntry.cdw10 = 0x02 | (1u << 15) | (0xAu << 8) | (127u << 16);
        log.submissionEntry.cdw11 = 0x00120000;  // log specific identifier 12h
        auto result = rig.path.sendCommand(log, dravo::core::Payload(), rig.attributes);
        EXPECT_EQ(result.status, dravo::core::statuses::success()) << c.nsid << ": " << result.status.message;
        EXPECT_EQ(sim::openDeviceHandles(DISK_PATH), 0u);
        auto q = rig.only(QUERY);
        EXPECT_EQ(q.target, std::string(c.target)) << c.nsid;
        EXPECT_EQ(q["PropertyId"], c.property) << c.nsid;
        EXPECT_EQ(q["DataType"], 2u);
        EXPECT_EQ(q["RequestValue"], 2u);
        EXPECT_EQ(q["SubValue3"], 0x12u);
        // The retain bit moves to bit 0 and the log specific field to bits 4:1, so 1 | (Ah << 1)
        // gives 15h.
        EXPECT_EQ(q["SubValue4"], 0x15u);
        EXPECT_EQ(q["DataLength"], 512u);
        EXPECT_EQ(result.outputPayload.size(), 512u);
    }
    // The device connection is only for the one request; the disk handle is closed again.
    EXPECT_EQ(sim::openDeviceHandles(DISK_PATH), 0u);
}

TEST(InboxNvmeQuery, LogPageOffsetTravelsInTheSubValues)
{
    Rig rig;
    cmd::GetLogPage log;
    log.transferBytes = 64;
    log.submissionEntry.cdw10 = 0x03;
    // Dwords 12 and 13 are the low and high halves of the 64-bit log offset, here 100000040h. Each
    // half has its own sub-value; swapped or dropped halves would read another part of the log.
    log.submissionEntry.cdw12 = 0x40;
    log.submissionEntry.cdw13 = 0x1;
    rig.path.sendCommand(log, dravo::core::Payload(), rig.attributes);
    auto q = rig.only(QUERY);
    EXPECT_EQ(q["RequestSubValue"], 0x40u);
    EXPECT_EQ(q["SubValue2"], 0x1u);
    EXPECT_EQ(q["SubValue4"], 0u);
}

TEST(InboxNvmeQuery, GetFeaturesWithoutLengthGetsAPageAndReturnsItsValueInDword0)
{
    Rig rig;
    // No transfer length is set, yet the query must still offer a 4096-byte data area. The
    // feature's value itself comes back in completion dword 0.
    cmd::GetFeatures temperature;
    temperature.submissionEntry.cdw10 = 0x04;
    temperature.submissionEntry.cdw11 = 0x00010000;  // over-temperature, sensor 1
    temperature.setNamespaceId(1);                   // features never go to the disk
    auto result = rig.path.sendCommand(temperature, dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    auto q = rig.only(QUERY);
    EXPECT_EQ(q.target, "port0");
    EXPECT_EQ(q.inSize, 4148u);
    EXPECT_EQ(q["DataType"], 3u);
    EXPECT_EQ(q["RequestValue"], 4u);
    EXPECT_EQ(q["RequestSubValue"], 0x00010000u);
    EXPECT_EQ(q["DataLength"], 4096u);
    // The value the controller itself answers for that feature.
    sim::drives::NvmeCommand direct;
    direct.opcode = 0x0A;
    direct.cdw[0] = 0x04;
    direct.cdw[1] = 0x00010000;
    auto drive = sim::drives::attachDrive(*rig.machine, rig.machine->disks()[0]);
    auto answer = drive->nvme()->submitAdmin(direct, {});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(completionDword0(result), answer.cqe.dw0);
    // The low 16 bits hold the threshold; a value above 0 shows that the comparison before it did
    // not just match two zeros.
    EXPECT_GT(answer.cqe.dw0 & 0xFFFF, 0u);
}

TEST(InboxNvmeQuery, ShortAndOversizedByteCountsNeverReadPastTheData)
{
    // The output is the reported count less the 48 bytes ahead of the data, held between 0 and
    // 4096. 40 would go below zero and gives 0, 148 gives 100, and 100000 is cut to the 4096 bytes
    // that were asked for.
    struct Case {
        int reported;
        std::uint32_t output;
    } cases[] = {{40, 0}, {48, 0}, {148, 100}, {100000, 4096}};
    for (const auto& c : cases) {
        Rig rig(nvmeMachine({{"bytesReturned", {{"0x2D1400", c.reported}}}}));
        cmd::Identify controller;
        controller.setCNS(1);
        auto result = rig.path.sendCommand(controller, dravo::core::Payload(), rig.attributes);
        EXPECT_EQ(result.status, dravo::core::statuses::success()) << c.reported;
        EXPECT_EQ(result.outputPayload.size(), c.output) << c.reported;
    }
}

}  // namespace query_test_file
