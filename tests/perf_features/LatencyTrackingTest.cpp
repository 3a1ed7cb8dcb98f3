// Latency tracking on the maker's Gen3 SATA drives (SCT feature D804h, tables C005h/C006h) and
// on its NVMe drives (feature E2h, pages C1h/C2h), against the simulated drives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/latency_tracking/ATALatencyTracking.h"
#include "dravo/features/latency_tracking/LatencyTracking.h"
#include "dravo/features/latency_tracking/NVMeLatencyTracking.h"
#include "dravo/features/sct/FeatureControl.h"
#include "tests/features/SctRig.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/perf_features/PerfRigs.h"

namespace latency_tracking_test_file {

using dravo::core::Payload;
using dravo::core::Status;
using dravo::core::xml::XmlObject;
using dravo::features::latency_tracking::ATALatencyTracking;
using dravo::features::latency_tracking::LatencyTracking;
using dravo::features::latency_tracking::NVMeLatencyTracking;
using dravo::features::sct::feature_control::FeatureControl;
using nlohmann::json;
using perftest::Gen3Rig;
namespace attrs = dravo::core::attributes;
namespace statuses = dravo::features::statuses;

// A table with version 2.1 (bytes 02h 01h), the last bucket of group 4 at FFFFFFFFh, and
// `tail` in the 32 bytes after the statistics.
std::vector<std::uint8_t> table(std::uint8_t tail)
{
    std::vector<std::uint8_t> t = featuretest::latencyTable(5);
    t.resize(512, tail);
    t[0] = 0x02;
    t[1] = 0x01;
    t[2] = t[3] = 0;
    for (int b = 0; b < 4; ++b) t[368 + 27 * 4 + b] = 0xFF;
    return t;
}

json tables(std::uint8_t tail)
{
    return {{"sct", {{"tables", {{"0xC005", featuretest::hexOf(table(tail))}}}}}};
}

std::uint16_t d804(const Gen3Rig& rig)
{
    std::uint16_t state = 0xFFFF;
    EXPECT_EQ(FeatureControl(rig.device, 0xD804).readValue(state), Status());
    return state;
}

TEST(AtaLatencyTracking, RendersTheReadTable)
{
    Gen3Rig rig("Marnock 10", tables(0));
    LatencyTracking latency(rig.device);
    std::unique_ptr<XmlObject> out;
    ASSERT_EQ(latency.parseReadLatency(out, 9), Status());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getAttribute("name"), "Latency Statistics For Read Commands");
    ASSERT_EQ(out->properties.size(), 6u);
    EXPECT_EQ(perftest::propertyValue(*out, "Major Version"), "258");
    EXPECT_EQ(perftest::propertyValue(*out, "Minor Version"), "0");
    EXPECT_EQ(perftest::propertyValue(*out, "Group 1 Details"),
              "Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets.");
    EXPECT_EQ(perftest::propertyValue(*out, "Group 2 Details"),
              "Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets.");
    EXPECT_EQ(perftest::propertyValue(*out, "Group 3 Details"),
              "Range is 32ms-260ms. Step is 8ms. Bucket size is 4 bytes. Total 28 buckets.");
    EXPECT_EQ(perftest::propertyValue(*out, "Group 4 Details"),
              "Range is 260ms-2s. Step is 65ms. Bucket size is 4 bytes. Total 28 buckets.");
    for (const auto& p : out->properties) EXPECT_EQ(p->getAttributes().size(), 2u) << "only name and value";

    ASSERT_EQ(out->objects.size(), 4u);
    const std::size_t counts[] = {32, 31, 28, 28};
    std::size_t buckets = 0;
    for (std::size_t g = 0; g < 4; ++g) {
        const std::string name = "Group " + std::to_string(g + 1);
        EXPECT_EQ(out->objects[g]->getAttribute("name"), name);
        EXPECT_EQ(out->objects[g]->getAttribute("key"), name);
        ASSERT_EQ(out->objects[g]->properties.size(), counts[g]);
        EXPECT_EQ(out->objects[g]->properties.front()->getAttribute("name"), "Bucket 1");
        buckets += counts[g];
    }
    EXPECT_EQ(buckets, 119u);
    // Bucket n of a group is the n-th counter from the group's offset: 5 << 16 | index × 0101h | 7.
    EXPECT_EQ(perftest::propertyValue(*out->objects[0], "Bucket 1"), "327687");
    EXPECT_EQ(perftest::propertyValue(*out->objects[1], "Bucket 1"), std::to_string((5u << 16) + 32 * 0x101 + 7));
    EXPECT_EQ(perftest::propertyValue(*out->objects[2], "Bucket 28"), std::to_string((5u << 16) + 90 * 0x101 + 7));
    EXPECT_EQ(perftest::propertyValue(*out->objects[3], "Bucket 28"), "4294967295");
}

TEST(AtaLatencyTracking, TablesByDirectionAndTheRawStatistics)
{
    Gen3Rig rig;
    ATALatencyTracking latency(rig.device);
    std::unique_ptr<XmlObject> writes;
    ASSERT_EQ(latency.parseWriteLatency(writes, 0), Status());
    EXPECT_EQ(writes->getAttribute("name"), "Latency Statistics For Write Commands");
    EXPECT_EQ(perftest::propertyValue(*writes->objects[0], "Bucket 1"), std::to_string((6u << 16) + 7));

    // Whatever follows the statistics in the sector is neither rendered nor handed over.
    Gen3Rig zeros("Marnock 10", tables(0)), junk("Marnock 10", tables(0xEE));
    std::string rendered[2];
    Payload raw[2];
    for (int i = 0; i < 2; ++i) {
        ATALatencyTracking reader((i == 0 ? zeros : junk).device);
        std::unique_ptr<XmlObject> out;
        ASSERT_EQ(reader.parseReadLatency(out, 0), Status());
        out->write(rendered[i]);
        ASSERT_EQ(reader.getReadLatencyBinary(raw[i]), Status());
    }
    EXPECT_EQ(rendered[0], rendered[1]);
    const auto expected = table(0);
    ASSERT_EQ(raw[1].size(), 480u);
    EXPECT_EQ(std::vector<std::uint8_t>(raw[1].data(), raw[1].data() + 480),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + 480));
}

TEST(AtaLatencyTracking, ProductLinesThatKeepStatistics)
{
    struct Case {
        const char* product;
        bool gen3;
        Status expected;
    } cases[] = {
        {"marnock 10", true, Status()},
        {"Marnock 3 Plus", true, Status()},
        {"MarnockSE L95", true, Status()},
        {"MARNOCKSE HD", true, Status()},
        {"Marnock 7", true, statuses::featureNotSupportedByDrive()},
        {"Marnock 10", false, statuses::featureNotSupportedByDrive()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        Gen3Rig rig(c.product);
        rig.device->setAttributeBoolean(attrs::QuarnellGen3SATA(), c.gen3);
        ATALatencyTracking latency(rig.device);
        EXPECT_EQ(latency.canRun(), c.expected);
        if (c.expected == Status()) continue;
        bool enabled = true;
        std::unique_ptr<XmlObject> out;
        Payload raw(4);
        EXPECT_EQ(latency.isEnabled(enabled), c.expected);
        EXPECT_EQ(latency.enable(), c.expected);
        EXPECT_EQ(latency.parseReadLatency(out, 0), c.expected);
        EXPECT_EQ(latency.getWriteLatencyBinary(raw), c.expected);
        EXPECT_TRUE(enabled);
        ASSERT_NE(out, nullptr) << "the empty object is handed over on a refusal too";
        EXPECT_TRUE(out->getAttributes().empty() && out->objects.empty());
        EXPECT_EQ(raw.size(), 0u);
        EXPECT_TRUE(rig.sent().empty()) << "nothing reaches the drive";
    }
}

TEST(AtaLatencyTracking, SwitchingAndReadingTheState)
{
    Gen3Rig rig;
    LatencyTracking latency(rig.device);
    ASSERT_EQ(latency.enable(), Status());
    EXPECT_EQ(d804(rig), 1);
    bool enabled = false;
    ASSERT_EQ(latency.isEnabled(enabled), Status());
    EXPECT_TRUE(enabled);
    ASSERT_EQ(latency.disable(), Status());
    EXPECT_EQ(d804(rig), 0);
    ASSERT_EQ(latency.isEnabled(enabled), Status());
    EXPECT_FALSE(enabled);
    // The facade's own switch reaches the drive as well.
    ASSERT_EQ(latency.setLatencyTracking(true), Status());
    EXPECT_EQ(d804(rig), 1);

    // Only state 1 is on.
    Gen3Rig two("Marnock 10", {{"sct", {{"features", {{"0xD804", 2}}}}}});
    enabled = true;
    ASSERT_EQ(ATALatencyTracking(two.device).isEnabled(enabled), Status());
    EXPECT_FALSE(enabled);
}

TEST(AtaLatencyTracking, FailedAndShortTableReads)
{
    // SMART READ LOG of the SCT data log failing: the drive's error, the empty object.
    Gen3Rig failing("Marnock 10",
                    {{"faults", {{{"opcode", 0xB0}, {"subcode", 0xD5}, {"action", "status"}, {"ataStatus", 0x51},
                                  {"ataError", 0x04}}}}});
    ATALatencyTracking latency(failing.device);
    std::unique_ptr<XmlObject> out = std::make_unique<XmlObject>("before", "", "");
    const Status failed = latency.parseReadLatency(out, 0);
    EXPECT_NE(failed, Status());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->getAttributes().empty() && out->properties.empty() && out->objects.empty());
    Payload raw(8);
    EXPECT_NE(latency.getReadLatencyBinary(raw), Status());
    EXPECT_EQ(raw.size(), 0u);

    // A table sector that arrives short is never read past.
    Gen3Rig shortRead("Marnock 10", {{"faults", {{{"opcode", 0xB0}, {"subcode", 0xD5}, {"action", "short"}, {"bytes", 100}}}}});
    ATALatencyTracking truncated(shortRead.device);
    const Status shortStatus = truncated.parseReadLatency(out, 0);
    EXPECT_EQ(shortStatus, dravo::core::statuses::shortIoData()) << shortStatus.toString();
    EXPECT_TRUE(out->properties.empty());
    EXPECT_NE(truncated.getReadLatencyBinary(raw), Status());
    EXPECT_EQ(raw.size(), 0u);
}

// ---- NVMe ----

struct QuarnvmDrive {
    explicit QuarnvmDrive(const json& drive = json::object()) : scanned(perftest::perfMachine(drive))
    {
        device = scanned.device(perftest::QUARNVM_SERIAL);
        if (device) scanned.machine->clearJournal();
    }
    std::vector<perftest::AdminCall> calls(unsigned opcode) const { return perftest::adminCalls(*scanned.machine, opcode); }

    perftest::ScannedMachine scanned;
    std::shared_ptr<dravo::core::Device> device;
};

TEST(NvmeLatencyTracking, ExcludedDrivesAreRefusedUnasked)
{
    struct Case {
        const char* name;
        std::string product;
        bool smi;
    } cases[] = {{"the refreshed line in lower case", "wistranerefresh", false}, {"an SMI controller", "Pasquor", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnvmDrive drive;
        ASSERT_NE(drive.device, nullptr);
        drive.device->setAttributeString(attrs::Product(), c.product);
        drive.device->setAttributeBoolean(attrs::SMI(), c.smi);
        LatencyTracking latency(drive.device);
        bool enabled = true;
        std::unique_ptr<XmlObject> out;
        Payload raw(4);
        EXPECT_EQ(latency.isEnabled(enabled), statuses::featureNotSupportedByDrive());
        EXPECT_EQ(latency.disable(), statuses::featureNotSupportedByDrive());
        EXPECT_EQ(latency.parseReadLatency(out, 0), statuses::featureNotSupportedByDrive());
        EXPECT_EQ(latency.getWriteLatencyBinary(raw), statuses::featureNotSupportedByDrive());
        EXPECT_TRUE(enabled);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(raw.size(), 4u) << "the facade's refusal leaves the caller's payload";
        EXPECT_TRUE(drive.calls(perftest::GET_FEATURES).empty() && drive.calls(perftest::SET_FEATURES).empty() &&
                    drive.calls(perftest::GET_LOG_PAGE).empty());
    }
}

TEST(NvmeLatencyTracking, SwitchesWithFeatureE2h)
{
    QuarnvmDrive drive;
    ASSERT_NE(drive.device, nullptr);
    LatencyTracking latency(drive.device);
    ASSERT_EQ(latency.enable(), Status());
    bool enabled = false;
    ASSERT_EQ(latency.isEnabled(enabled), Status());
    EXPECT_TRUE(enabled);
    ASSERT_EQ(latency.disable(), Status());
    ASSERT_EQ(latency.isEnabled(enabled), Status());
    EXPECT_FALSE(enabled);
    const auto sets = drive.calls(perftest::SET_FEATURES);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].featureId(), 0xE2u);
    EXPECT_EQ(sets[0].dword11, 1u);
    EXPECT_EQ(sets[1].dword11, 0u);
    const auto gets = drive.calls(perftest::GET_FEATURES);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].featureId(), 0xE2u);
    EXPECT_EQ(gets[0].dword11, 0u);
}

TEST(NvmeLatencyTracking, OnlyDword0OfOneIsOn)
{
    // The drive keeps any value it is given; only 1 counts as on.
    QuarnvmDrive drive(json{{"nvme", {{"vendor", {{"latencyTracking", nullptr}}}, {"features", {{"0xE2", 3}}}}}});
    ASSERT_NE(drive.device, nullptr);
    bool enabled = true;
    ASSERT_EQ(NVMeLatencyTracking(drive.device).isEnabled(enabled), Status());
    EXPECT_FALSE(enabled);

    // Without the feature the drive answers Invalid Field and the flag stays as it was.
    QuarnvmDrive without(json{{"nvme", {{"vendor", {{"latencyTracking", nullptr}}}}}});
    ASSERT_NE(without.device, nullptr);
    enabled = true;
    EXPECT_NE(NVMeLatencyTracking(without.device).isEnabled(enabled), Status());
    EXPECT_TRUE(enabled);
}

TEST(NvmeLatencyTracking, StatisticsComeFromTheirPages)
{
    QuarnvmDrive drive;
    ASSERT_NE(drive.device, nullptr);
    LatencyTracking latency(drive.device);
    // The caller's field goes to the drive as it stands; this drive keeps groups 0 to 3 only.
    std::unique_ptr<XmlObject> reads;
    EXPECT_NE(latency.parseReadLatency(reads, 5), Status());
    EXPECT_EQ(reads, nullptr);
    ASSERT_EQ(latency.parseReadLatency(reads, 2), Status());
    ASSERT_NE(reads, nullptr);
    Payload raw;
    ASSERT_EQ(latency.getReadLatencyBinary(raw), Status());
    EXPECT_GT(raw.size(), 0u);
    std::unique_ptr<XmlObject> writes;
    ASSERT_EQ(latency.parseWriteLatency(writes, 0), Status());
    ASSERT_NE(writes, nullptr);
    std::string readText, writeText;
    reads->write(readText);
    writes->write(writeText);
    EXPECT_NE(readText, writeText);

    const auto pages = drive.calls(perftest::GET_LOG_PAGE);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].logId(), 0xC1u);
    EXPECT_EQ(pages[0].logSpecificField(), 5u);
    EXPECT_EQ(pages[1].logSpecificField(), 2u);
    EXPECT_EQ(pages[2].logId(), 0xC1u);
    EXPECT_EQ(pages[2].logSpecificField(), 0u) << "the raw read names no group";
    EXPECT_EQ(pages[3].logId(), 0xC2u);
}

TEST(NvmeLatencyTracking, AFailedPageReadLeavesTheCallersObject)
{
    // Without the maker's UUID the drive keeps no such page.
    QuarnvmDrive drive(json{{"nvme", {{"uuids", {"2b1a0000000000000000000000000001"}}}}});
    ASSERT_NE(drive.device, nullptr);
    auto mine = std::make_unique<XmlObject>("mine", "", "");
    const XmlObject* before = mine.get();
    EXPECT_NE(LatencyTracking(drive.device).parseReadLatency(mine, 0), Status());
    EXPECT_EQ(mine.get(), before);
}

TEST(LatencyTrackingEndToEnd, SwitchedAndReadOnBothProtocols)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    for (const char* serial : {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL}) {
        SCOPED_TRACE(serial);
        auto device = scanned.device(serial);
        ASSERT_NE(device, nullptr);
        LatencyTracking latency(device);
        ASSERT_EQ(latency.getStatus(), Status());
        bool enabled = true;
        ASSERT_EQ(latency.isEnabled(enabled), Status());
        EXPECT_FALSE(enabled);
        ASSERT_EQ(latency.enable(), Status());
        ASSERT_EQ(latency.isEnabled(enabled), Status());
        EXPECT_TRUE(enabled);
        std::unique_ptr<XmlObject> reads, writes;
        ASSERT_EQ(latency.parseReadLatency(reads, 0), Status());
        ASSERT_EQ(latency.parseWriteLatency(writes, 0), Status());
        ASSERT_NE(reads, nullptr);
        ASSERT_NE(writes, nullptr);
        EXPECT_FALSE(reads->isEmpty());
        EXPECT_FALSE(writes->isEmpty());
    }
    auto sata = scanned.device(perftest::SATA_SERIAL);
    std::unique_ptr<XmlObject> reads;
    ASSERT_EQ(LatencyTracking(sata).parseReadLatency(reads, 0), Status());
    EXPECT_EQ(reads->getAttribute("name"), "Latency Statistics For Read Commands");
    EXPECT_EQ(reads->objects.size(), 4u);
}

TEST(LatencyTrackingEndToEnd, AnotherMakersDriveIsNotAsked)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    auto foreign = scanned.device(perftest::FOREIGN_SERIAL);
    ASSERT_NE(foreign, nullptr);
    scanned.machine->clearJournal();
    bool enabled = false;
    EXPECT_EQ(LatencyTracking(foreign).isEnabled(enabled), dravo::core::statuses::commandSetNotSupported());
    EXPECT_EQ(LatencyTracking(foreign).enable(), dravo::core::statuses::commandSetNotSupported());
    EXPECT_TRUE(scanned.machine->journal().empty());
}

}  // namespace latency_tracking_test_file
