// Set Features as temperature thresholds and property sets, and the storage firmware requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "tests/paths_nvme/NvmeRig.h"

namespace features_and_firmware_test_file {

using namespace nvmetest;
namespace cmd = dravo::commands::nvme;

// Feature 0x04 is sent as a temperature threshold request instead of a property set. Bits 0 to 15
// of cdw11 hold the threshold in kelvins, bits 16 to 19 the sensor and bits 20 and 21 the kind of
// threshold. So 343 becomes 70 degrees Celsius (343 - 273) and 263 becomes -10.
TEST(InboxNvmeSetFeatures, TemperatureThresholdFromCdw11)
{
    struct Case {
        std::uint32_t cdw11;
        std::uint64_t index;
        std::int16_t celsius;
        std::uint64_t over;
    } cases[] = {
        {343, 0, 70, 1},
        {343 | (1u << 20), 0, 70, 0},          // under-temperature threshold
        {263 | (2u << 16), 2, -10, 1},         // sensor 2, below 0 degrees Celsius
    };
    for (const auto& c : cases) {
        Rig rig;
        cmd::SetFeatures set;
        set.submissionEntry.cdw10 = 0x04;
        set.submissionEntry.cdw11 = c.cdw11;
        set.setNamespaceId(1);  // the threshold is the controller's: never the disk
        auto result = rig.path.sendCommand(set, dravo::core::Payload(), rig.attributes);
        EXPECT_EQ(result.status, dravo::core::statuses::success()) << c.cdw11 << ": " << result.status.message;
        EXPECT_EQ(result.protocolResult, nullptr);
        auto t = rig.only(TEMPERATURE);
        EXPECT_EQ(t.target, "port0");
        EXPECT_EQ(t.inSize, 16u);
        EXPECT_EQ(t["Version"], 16u);
        EXPECT_EQ(t["Size"], 16u);
        EXPECT_EQ(t["Flags"], 0u);
        EXPECT_EQ(t["Index"], c.index) << c.cdw11;
        // The field is read back as an unsigned number, so it is narrowed to 16 signed bits before
        // -10 can compare equal.
        EXPECT_EQ(static_cast<std::int16_t>(t["Threshold"]), c.celsius) << c.cdw11;
        EXPECT_EQ(t["OverThreshold"], c.over) << c.cdw11;
    }
}

// The data area is the payload rounded up to the next multiple of 4096, and always by at least one
// byte: 4095 gives 4096, but 4096 gives 8192. The request is 72 bytes longer than the area. A
// namespace id of 0 or 0xFFFFFFFF goes to the port as property 49 (adapter), and namespace 1 goes
// to the disk as property 50 (device).
TEST(InboxNvmeSetFeatures, PropertySetSizesAndScope)
{
    struct Case {
        std::uint32_t payload;
        std::uint32_t nsid;
        std::uint64_t area, inSize, property;
        const char* target;
    } cases[] = {
        {0, 0, 4096, 4168, 49, "port0"},
        {4095, 0, 4096, 4168, 49, "port0"},
        {4096, 0, 8192, 8264, 49, "port0"},
        {0, 0xFFFFFFFF, 4096, 4168, 49, "port0"},
        {0, 1, 4096, 4168, 50, "disk0"},
    };
    for (const auto& c : cases) {
        Rig rig;
        cmd::SetFeatures set;
        set.submissionEntry.cdw10 = 0x80000006;  // volatile write cache, saved
        set.submissionEntry.cdw11 = 1;
        set.submissionEntry.cdw12 = 12;
        set.submissionEntry.cdw15 = 15;
        set.setNamespaceId(c.nsid);
        // A fill other than zero lets the checks below tell the payload from the padding behind
        // it.
        std::vector<unsigned char> data(c.payload, 0x3C);
        rig.path.sendCommand(set, bytes(data), rig.attributes);
        auto s = rig.only(SET_PROPERTY);
        EXPECT_EQ(s.target, std::string(c.target)) << c.payload << "/" << c.nsid;
        EXPECT_EQ(s.inSize, c.inSize) << c.payload;
        EXPECT_EQ(s["PropertyId"], c.property);
        EXPECT_EQ(s["SetType"], 0u);
        EXPECT_EQ(s["ProtocolType"], 3u);
        EXPECT_EQ(s["DataType"], 3u);
        // Value holds all of cdw10, including the save bit 31. The sub-values take the dwords that
        // follow: cdw11 in SubValue, cdw12 in SubValue2 and cdw15 in SubValue5.
        EXPECT_EQ(s["Value"], 0x80000006u);
        EXPECT_EQ(s["SubValue"], 1u);
        EXPECT_EQ(s["SubValue2"], 12u);
        EXPECT_EQ(s["SubValue5"], 15u);
        // The offset counts from the protocol data, which follows the 8 bytes of PropertyId and
        // SetType; 8 + 64 gives the 72 bytes in front of the area.
        EXPECT_EQ(s["DataOffset"], 64u);
        EXPECT_EQ(s["DataLength"], c.area);
        // Must be an ASSERT, because the ranges below step c.payload bytes into the data.
        ASSERT_EQ(s.data.size(), c.area);
        EXPECT_TRUE(std::all_of(s.data.begin(), s.data.begin() + c.payload, [](BYTE b) { return b == 0x3C; }));
        EXPECT_TRUE(std::all_of(s.data.begin() + c.payload, s.data.end(), [](BYTE b) { return b == 0; }));
        // A set for one namespace needs a handle to the disk, which must be closed again when the
        // command returns.
        EXPECT_EQ(sim::openDeviceHandles(DISK_PATH), 0u);
    }
}

// When the disk cannot be opened, the system error 5 is returned as a category 1 status. The
// request must not fall back to the port, where it would apply to the whole controller.
TEST(InboxNvmeSetFeatures, ASetOfOneNamespaceFailsWhenItsDiskCannotBeOpened)
{
    auto doc = nvmeMachine();
    doc["faults"] = {{{"operation", "open"}, {"path", DISK_PATH}, {"error", 5}}};
    Rig rig(doc);
    cmd::SetFeatures set;
    set.submissionEntry.cdw10 = 0x06;
    set.setNamespaceId(1);
    auto result = rig.path.sendCommand(set, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status, dravo::core::Status(1, 5, ""));
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(sim::openDeviceHandles(DISK_PATH), 0u);
}

// cdw11 counts in dwords and the request in bytes, so 0x8000 becomes 131072. The last case,
// 0x40000000, becomes 0x100000000 and would turn into 0 if it were multiplied in 32 bits. A
// 40-byte header precedes the chunk.
TEST(InboxNvmeFirmware, DownloadRequestCarriesTheChunkAtItsByteOffset)
{
    struct Case {
        std::uint32_t cdw11;
        std::uint32_t length;
        std::uint64_t offset;
    } cases[] = {{0x8000, 131072, 131072}, {0, 4096, 0}, {0x40000000, 4096, 0x100000000ULL}};
    for (const auto& c : cases) {
        Rig rig;
        std::vector<unsigned char> chunk(c.length);
        // The pattern repeats only after 256 bytes, because 13 is odd, so a chunk copied from a
        // slightly wrong position would not match.
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 13);
        cmd::FirmwareImageDownload download;
        // The dword count in cdw10 is zero-based: 4096 bytes are 1024 dwords and are written as
        // 1023.
        download.submissionEntry.cdw10 = c.length / 4 - 1;
        download.submissionEntry.cdw11 = c.cdw11;
        download.transferBytes = c.length;
        auto result = rig.path.sendCommand(download, bytes(chunk), rig.attributes);
        EXPECT_EQ(result.protocolResult, nullptr);
        auto d = rig.only(FW_DOWNLOAD);
        EXPECT_EQ(d.target, "port0");
        EXPECT_EQ(d.inSize, c.length + 40u) << c.cdw11;
        EXPECT_EQ(d["Version"], 40u);
        EXPECT_EQ(d["Size"], c.length + 40u);
        EXPECT_EQ(d["Flags"], 0u);
        EXPECT_EQ(d["Slot"], 0u);
        EXPECT_EQ(d["Offset"], c.offset) << c.cdw11;
        EXPECT_EQ(d["BufferSize"], c.length);
        EXPECT_EQ(d.data, std::vector<BYTE>(chunk.begin(), chunk.end()));
    }
}

// The payload has to match transferBytes exactly. One byte less, one byte more and no payload at
// all are each refused as invalid arguments before a request is sent.
TEST(InboxNvmeFirmware, ADownloadWhosePayloadIsNotItsLengthIsRefused)
{
    for (std::uint32_t payload : {4095u, 4097u, 0u}) {
        Rig rig;
        cmd::FirmwareImageDownload download;
        download.transferBytes = 4096;
        auto result = rig.path.sendCommand(download, bytes(std::vector<unsigned char>(payload, 1)), rig.attributes);
        EXPECT_EQ(result.status, dravo::core::statuses::invalidArguments()) << payload;
        EXPECT_TRUE(rig.sent().empty()) << payload;
    }
}

// Only commit action 2, which activates an image already in the slot, sets the switch flag
// 0x80000000. Actions 0, 1 and 3 leave the flags at 0, and the slot is passed on unchanged, slot 0
// included.
TEST(InboxNvmeFirmware, ActivateSlotAndSwitchFlagByCommitAction)
{
    struct Case {
        std::uint8_t slot, action;
        std::uint64_t flags;
    } cases[] = {{2, 1, 0}, {1, 2, 0x80000000u}, {2, 3, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        Rig rig;
        cmd::FirmwareCommit commit;
        commit.submissionEntry.cdw10 = c.slot | (1u << 31);  // the boot partition bit is not passed on
        // Comes after the assignment to cdw10, which would otherwise wipe out the action bits
        // stored in the same dword.
        commit.setCommitAction(c.action);
        rig.path.sendCommand(commit, dravo::core::Payload(), rig.attributes);
        auto a = rig.only(FW_ACTIVATE);
        EXPECT_EQ(a.inSize, 16u);
        EXPECT_EQ(a["Version"], 16u);
        EXPECT_EQ(a["Size"], 16u);
        EXPECT_EQ(a["Slot"], c.slot) << int(c.action);
        EXPECT_EQ(a["Flags"], c.flags) << int(c.action);
    }
}

}  // namespace features_and_firmware_test_file
