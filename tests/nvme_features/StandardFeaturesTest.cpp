// The standard features read from dword 0 or the timestamp data, and the three that change a
// setting (event configuration, coalescing, temperature threshold), against fixed completions
// and a simulated controller that records what it was sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/NVMeFeature_AsyncEventConfig.h"
#include "dravo/features/nvme_features/NVMeFeature_InterruptCoalescing.h"
#include "dravo/features/nvme_features/NVMeFeature_Standard.h"
#include "dravo/features/nvme_features/NVMeFeature_TempThreshold.h"
#include "dravo/features/nvme_features/NVMeFeature_Timestamp.h"
#include "tests/features/NvmeControllerRig.h"
#include "tests/nvme_features/FeatureRig.h"

namespace standard_features_test_file {

using dravo::core::Attribute;
using dravo::core::AttributeCollection;
using dravo::core::Device;
using dravo::core::Payload;
using dravo::core::Status;
using nlohmann::json;
namespace nf = dravo::features::nvme_features;
namespace attrs = dravo::core::attributes;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace statuses = dravo::features::statuses;
using featuretest::NvmeControllerRig;
using featurerig::completionWith;
using featurerig::makersDrive;

constexpr std::uint8_t kGetFeatures = 0x0A, kSetFeatures = 0x09;

json withFeature(std::uint8_t fid, std::uint32_t value)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", fid);
    return {{"nvme", {{"features", {{key, {{"value", value}, {"saveable", true}}}}}}}};
}

// ---- Read-only decoders --------------------------------------------------------------------

using Make = std::function<std::unique_ptr<nf::NVMeFeature>(std::shared_ptr<Device>)>;
template <typename T>
Make make(std::uint8_t fid)
{
    return [fid](std::shared_ptr<Device> d) { return std::make_unique<T>(nf::namespaceScoped, d, fid, 0); };
}

struct Expected {
    Attribute (*descriptor)();
    std::uint32_t value;
};

TEST(DwordDecoders, FieldsOfEachClass)
{
    struct Case {
        const char* name;
        Make make;
        std::uint32_t dword0;
        bool rawDword;
        std::vector<Expected> fields;
    } cases[] = {
        {"arbitration all ones", make<nf::NVMeFeature_Arbitration>(0x01), 0xFFFFFFFF, false,
         {{fattrs::ArbitrationBurst, 7}, {fattrs::HighPriorityWeightArbitration, 255},
          {fattrs::MediumPriorityWeightArbitration, 255}, {fattrs::LowPriorityWeightArbitration, 255}}},
        {"arbitration each byte its own weight", make<nf::NVMeFeature_Arbitration>(0x01), 0x11223305, false,
         {{fattrs::ArbitrationBurst, 5}, {fattrs::HighPriorityWeightArbitration, 0x11},
          {fattrs::MediumPriorityWeightArbitration, 0x22}, {fattrs::LowPriorityWeightArbitration, 0x33}}},
        {"power state without the workload hint", make<nf::NVMeFeature_PowerManagement>(0x02), 0xE3, true,
         {{fattrs::NVMePowerState, 3}}},
        {"error recovery low half", make<nf::NVMeFeature_ErrorRecovery>(0x05), 0xABCD1234, true,
         {{fattrs::TimeLimitedErrorRecovery, 0x1234}}},
        {"write cache bit 0 only", make<nf::NVMeFeature_VolatileWriteCache>(0x06), 2, false,
         {{fattrs::VolatileWriteCacheEnabled, 0}}},
        {"write cache on", make<nf::NVMeFeature_VolatileWriteCache>(0x06), 1, false,
         {{fattrs::VolatileWriteCacheEnabled, 1}}},
        {"queues", make<nf::NVMeFeature_NumberOfQueues>(0x07), 0x003F001F, true,
         {{fattrs::IOCompletionQueuesRequested, 63}, {fattrs::IOSubmissionQueuesRequested, 31}}},
        {"interrupt vector", make<nf::NVMeFeature_InterruptVectorConfig>(0x09), 0xFFFE0005, true,
         {{fattrs::InterruptVector, 5}, {fattrs::CoalescingDisable, 0}}},
        {"interrupt vector, coalescing off", make<nf::NVMeFeature_InterruptVectorConfig>(0x09), 0x00010005, true,
         {{fattrs::InterruptVector, 5}, {fattrs::CoalescingDisable, 1}}},
        {"write atomicity", make<nf::NVMeFeature_WriteAtomicity>(0x0A), 0xFFFFFFFF, true,
         {{fattrs::WriteAtomicityDisableNormal, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto feature = c.make(makersDrive());
        AttributeCollection none;
        EXPECT_EQ(feature->getProperties(none), statuses::failedToRetrieveData()) << "no Get answer kept";
        EXPECT_TRUE(none.empty());

        feature->completion = completionWith(c.dword0);
        AttributeCollection properties;
        ASSERT_EQ(feature->getProperties(properties), Status());
        EXPECT_EQ(properties.size(), c.fields.size() + (c.rawDword ? 1 : 0)) << "no DataBuffer, no stray field";
        EXPECT_EQ(properties.contains(fattrs::DWORD0()), c.rawDword);
        for (const auto& field : c.fields) {
            const Attribute descriptor = field.descriptor();
            const Attribute stored = properties.get(descriptor);
            EXPECT_EQ(stored.getType(), descriptor.getType()) << descriptor.getName();
            if (descriptor.getType() == "boolean") {
                EXPECT_EQ(properties.getBoolean(descriptor), field.value != 0) << descriptor.getName();
            } else {
                EXPECT_EQ(stored.getSize(), 4u) << descriptor.getName();
                EXPECT_EQ(properties.getUInt32(descriptor), field.value) << descriptor.getName();
            }
        }
        Attribute anyKey = c.fields.front().descriptor();
        EXPECT_EQ(feature->setProperty(anyKey), statuses::featureNotSupported());
    }
}

TEST(DwordDecoders, WriteCacheRefusedOnTheProductWithoutIt)
{
    const Status noCache(10, 48, "");
    struct Case {
        const char* name;
        bool makers;
        std::string product;
        Status expected;
    } cases[] = {
        {"Mordane family, any case", true, "MORDANEREFRESH", noCache},
        {"another product", true, "Tovrin", Status()},
        {"the base check fails first", false, "MordaneRefresh", statuses::notQuarnellSsd()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NvmeControllerRig rig(json::object(), {{"Quarnell", c.makers}});
        rig.device->setAttributeString(attrs::Product(), c.product);
        nf::NVMeFeature_VolatileWriteCache feature(nf::namespaceScoped, rig.device, 0x06, 0);
        featurerig::Reports reports;
        reports.listenTo(feature);
        EXPECT_EQ(feature.sendGetFeature(), c.expected);
        EXPECT_EQ(feature.sendSetFeature(), c.expected);
        EXPECT_EQ(rig.link->sent.empty(), c.expected != Status()) << "a refusal sends nothing";
        EXPECT_EQ(feature.getStatus(), c.expected);
        ASSERT_FALSE(reports.seen.empty());
        EXPECT_EQ(reports.seen.back(), c.expected);
    }
}

// ---- Asynchronous event configuration ------------------------------------------------------

TEST(AsyncEventConfig, ChangesOneSettingAndKeepsTheRest)
{
    Attribute warnings = fattrs::SMARTHealthCriticalWarningsConfiguration();
    warnings.setUInt8(3);
    auto flag = [](Attribute (*descriptor)(), std::optional<bool> value) {
        Attribute a = descriptor();
        if (value) a.setBoolean(*value);
        return a;
    };
    struct Case {
        const char* name;
        std::uint32_t current;
        Attribute property;
        std::uint32_t sent;
    } cases[] = {
        {"warnings replace bits 7:0, firmware notices kept", 0x21F, warnings, 0x203},
        {"telemetry set", 0x01F, flag(fattrs::TelemetryLogNoticesConfiguration, true), 0x41F},
        {"telemetry cleared", 0x41F, flag(fattrs::TelemetryLogNoticesConfiguration, false), 0x01F},
        {"an empty flag clears", 0x31F, flag(fattrs::FirmwareActivationNoticesConfiguration, std::nullopt), 0x11F},
        {"namespace notices set", 0x01F, flag(fattrs::NamespaceAttributeNoticesConfiguration, true), 0x11F},
        {"bits above 10 written back", 0xFFFFF800, flag(fattrs::NamespaceAttributeNoticesConfiguration, true),
         0xFFFFF900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NvmeControllerRig rig(withFeature(0x0B, c.current));
        nf::NVMeFeature_AsyncEventConfig feature(nf::namespaceScoped, rig.device, 0x0B, 0);
        ASSERT_EQ(feature.setProperty(c.property), Status());
        ASSERT_EQ(rig.link->sentWithOpcode(kGetFeatures).size(), 1u) << "read first";
        const auto sets = rig.link->sentWithOpcode(kSetFeatures);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].cdw11(), c.sent);
        EXPECT_EQ(sets[0].nsid, 0u);
    }
}

TEST(AsyncEventConfig, RefusalsAndVersionGates)
{
    NvmeControllerRig rig(withFeature(0x0B, 0x71F));
    nf::NVMeFeature_AsyncEventConfig feature(nf::namespaceScoped, rig.device, 0x0B, 0);
    Attribute wrongType("TelemetryLogNoticesConfiguration", "Telemetry", "uint8");
    wrongType.setUInt8(1);
    EXPECT_EQ(feature.setProperty(wrongType), statuses::invalidProperty());
    EXPECT_EQ(rig.link->sentWithOpcode(kGetFeatures).size(), 1u) << "after the Get";
    EXPECT_TRUE(rig.link->sentWithOpcode(kSetFeatures).empty());

    NvmeControllerRig failing(withFeature(0x0B, 0x1F));
    failing.link->controller->faults().add(sim::drives::FaultSpec::fromJson({{"opcode", kGetFeatures}, {"subcode", 0x0B}, {"sc", 2}}));
    nf::NVMeFeature_AsyncEventConfig fresh(nf::namespaceScoped, failing.device, 0x0B, 0);
    EXPECT_EQ(fresh.setProperty(fattrs::TelemetryLogNoticesConfiguration()).category, 23) << "the Get's own status";
    EXPECT_TRUE(failing.link->sentWithOpcode(kSetFeatures).empty());

    struct Gate {
        bool v12, v13;
        std::size_t properties;
    } gates[] = {{false, false, 2}, {false, true, 2}, {true, false, 4}, {true, true, 5}};
    for (const auto& g : gates) {
        auto device = makersDrive();
        device->setAttributeBoolean(attrs::NVMe1Point2OrGreater(), g.v12);
        device->setAttributeBoolean(attrs::NVMe1Point3OrGreater(), g.v13);
        nf::NVMeFeature_AsyncEventConfig decoder(nf::namespaceScoped, device, 0x0B, 0);
        decoder.completion = completionWith(0x503);
        AttributeCollection properties;
        ASSERT_EQ(decoder.getProperties(properties), Status());
        EXPECT_EQ(properties.size(), g.properties) << g.v12 << g.v13;
        EXPECT_EQ(properties.getUInt32(fattrs::SMARTHealthCriticalWarningsConfiguration()), 3u);
        if (g.v12) {
            EXPECT_TRUE(properties.getBoolean(fattrs::NamespaceAttributeNoticesConfiguration()));
            EXPECT_FALSE(properties.getBoolean(fattrs::FirmwareActivationNoticesConfiguration()));
        }
        if (g.v12 && g.v13) {
            EXPECT_TRUE(properties.getBoolean(fattrs::TelemetryLogNoticesConfiguration()));
        }
    }
    // A driver that hands back dword 0 alone is no completion entry.
    nf::NVMeFeature_AsyncEventConfig shortEntry(nf::namespaceScoped, makersDrive(), 0x0B, 0);
    shortEntry.completion = completionWith(0x1F, 4);
    AttributeCollection none;
    EXPECT_EQ(shortEntry.getProperties(none), statuses::failedToRetrieveData());
    EXPECT_TRUE(none.empty());
}

// ---- Interrupt coalescing ------------------------------------------------------------------

TEST(InterruptCoalescing, EachHalfKeepsTheOther)
{
    enum Which { Time, Threshold };
    struct Case {
        Which which;
        std::uint16_t value;
        Status expected;
        std::optional<std::uint32_t> sent;  // CDW11 of the Set, none when nothing is set
    } cases[] = {
        {Time, 2, Status(), 0x0205},         {Threshold, 7, Status(), 0x0A07},
        {Time, 255, Status(), 0xFF05},       {Threshold, 255, Status(), 0x0AFF},
        {Time, 0, Status(), 0x0005},         {Threshold, 0, Status(), 0x0A00},
        {Time, 256, Status(10, 202, ""), {}}, {Threshold, 256, Status(10, 201, ""), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.which == Time ? "time " : "threshold ") + std::to_string(c.value));
        NvmeControllerRig rig(withFeature(0x08, 0x0A05));
        nf::NVMeFeature_InterruptCoalescing feature(nf::namespaceScoped, rig.device, 0x08, 0);
        EXPECT_EQ(c.which == Time ? feature.setAggregateTime(c.value) : feature.setAggregateThreshold(c.value), c.expected);
        const auto sets = rig.link->sentWithOpcode(kSetFeatures);
        ASSERT_EQ(sets.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(rig.link->sent.size(), c.sent ? 2u : 0u) << "a value out of range reads nothing either";
        if (c.sent) {
            EXPECT_EQ(sets[0].cdw11(), *c.sent);
            EXPECT_EQ(sets[0].nsid, 0u);
        }
    }
}

TEST(InterruptCoalescing, PropertiesAndAFailedRead)
{
    NvmeControllerRig rig(withFeature(0x08, 0x0A05));
    nf::NVMeFeature_InterruptCoalescing feature(nf::namespaceScoped, rig.device, 0x08, 0);
    EXPECT_EQ(feature.setProperty(fattrs::AggregationTime()), Status()) << "an empty value is time 0";
    EXPECT_EQ(rig.link->sentWithOpcode(kSetFeatures).back().cdw11(), 0x0005u);
    Attribute wrongType("AggregationThreshold", "Aggregation Threshold", "uint8");
    EXPECT_EQ(feature.setProperty(wrongType), statuses::invalidProperty());
    ASSERT_EQ(feature.sendGetFeature(), Status());
    AttributeCollection properties;
    ASSERT_EQ(feature.getProperties(properties), Status());
    EXPECT_EQ(properties.getString(fattrs::DWORD0()), "0x5");
    EXPECT_EQ(properties.getUInt32(fattrs::AggregationThreshold()), 5u);
    EXPECT_EQ(properties.getUInt32(fattrs::AggregationTime()), 0u);

    NvmeControllerRig failing(withFeature(0x08, 0x0A05));
    failing.link->controller->faults().add(sim::drives::FaultSpec::fromJson({{"opcode", kGetFeatures}, {"subcode", 0x08}, {"sc", 2}}));
    nf::NVMeFeature_InterruptCoalescing refused(nf::namespaceScoped, failing.device, 0x08, 0);
    EXPECT_EQ(refused.setAggregateTime(3), statuses::failedToRetrieveAggregateData()) << "not the drive's status";
    EXPECT_TRUE(failing.link->sentWithOpcode(kSetFeatures).empty());
}

// ---- Temperature threshold -----------------------------------------------------------------

TEST(TempThreshold, SettingInKelvin)
{
    auto threshold = [](std::int32_t celsius, const char* type = "sint32") {
        Attribute a("TempThreshold", "Temperature Threshold", type);
        a.setUInt32(static_cast<std::uint32_t>(celsius));
        return a;
    };
    struct Case {
        const char* name;
        Attribute property;
        Status expected;
        std::optional<std::uint32_t> sent;
    } cases[] = {
        {"80", threshold(80), Status(), 0x0161},
        {"0", threshold(0), Status(), 0x0111},
        {"81", threshold(81), Status(10, 19, ""), {}},
        {"-1", threshold(-1), Status(10, 19, ""), {}},
        {"-100", threshold(-100), Status(10, 19, ""), {}},
        {"typed uint32", threshold(50, "uint32"), statuses::invalidProperty(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NvmeControllerRig rig;
        nf::NVMeFeature_TempThreshold feature(nf::namespaceScoped, rig.device, 0x04, 0);
        EXPECT_EQ(feature.setProperty(c.property), c.expected);
        EXPECT_TRUE(rig.link->sentWithOpcode(kGetFeatures).empty()) << "no read first";
        const auto sets = rig.link->sentWithOpcode(kSetFeatures);
        ASSERT_EQ(sets.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sets[0].cdw11(), *c.sent);
        }
    }
}

TEST(TempThreshold, ReadingIsSignedCelsiusOfTheLowHalf)
{
    for (auto [dword0, celsius] : std::vector<std::pair<std::uint32_t, std::int32_t>>{
             {0x15F, 78}, {0x100, -17}, {0x1015F, 78}}) {
        nf::NVMeFeature_TempThreshold feature(nf::namespaceScoped, makersDrive(), 0x04, 0);
        feature.completion = completionWith(dword0);
        AttributeCollection properties;
        ASSERT_EQ(feature.getProperties(properties), Status());
        EXPECT_EQ(properties.getInt32(fattrs::TempThreshold()), celsius) << std::hex << dword0;
        EXPECT_TRUE(properties.contains(fattrs::DWORD0()));
    }
}

// ---- Timestamp -----------------------------------------------------------------------------

TEST(Timestamp, DataStructureFields)
{
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint64_t milliseconds;
        std::uint8_t synch, origin;
    } cases[] = {
        {{0x10, 0x27, 0, 0, 0, 0, 0x03, 0}, 10000, 1, 1},
        {{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0, 1, 7},
        {{0, 0, 0, 0, 0, 0, 0xF0, 0xFF}, 0, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 281474976710655ull, 0, 0},
    };
    auto device = makersDrive();
    device->setAttributeBoolean(attrs::OptionalNVMTimestampSupported(), true);
    for (const auto& c : cases) {
        nf::NVMeFeature_Timestamp feature(device);
        feature.completion = completionWith(0);
        feature.dataBuffer = Payload(c.data.data(), 8);
        AttributeCollection properties;
        ASSERT_EQ(feature.getProperties(properties), Status());
        EXPECT_EQ(properties.size(), 3u);
        EXPECT_EQ(properties.getUInt64(fattrs::Timestamp()), c.milliseconds);
        EXPECT_EQ(properties.getUInt8(Attribute("TimestampSynch", "", "uint8")), c.synch);
        EXPECT_EQ(properties.getUInt8(Attribute("TimestampOrigin", "", "uint8")), c.origin);
    }
    nf::NVMeFeature_Timestamp shortData(device);
    shortData.completion = completionWith(0);
    shortData.dataBuffer = Payload(7);
    AttributeCollection none;
    EXPECT_EQ(shortData.getProperties(none), statuses::failedToRetrieveData());
}

TEST(Timestamp, ConstructionAndTheSupportGate)
{
    NvmeControllerRig rig;
    rig.device->setAttributeUInt32(attrs::NamespaceId(), 1);
    nf::NVMeFeature_Timestamp feature(rig.device);
    EXPECT_EQ(feature.attributes.getUInt32(attrs::NamespaceId()), 0u);
    EXPECT_EQ(feature.attributes.getUInt32(fattrs::TransferBytes()), 8u);
    featurerig::Reports reports;
    reports.listenTo(feature);
    const Status unsupported(10, 245, "");
    EXPECT_EQ(feature.canRun(), unsupported) << "absent counts as unsupported";
    EXPECT_TRUE(reports.seen.empty()) << "canRun itself records nothing";
    EXPECT_EQ(feature.sendGetFeature(), unsupported);
    EXPECT_EQ(reports.seen, std::vector<Status>{unsupported}) << "the send records its result";
    EXPECT_TRUE(rig.link->sent.empty());
}

// ---- Drive refusals as the toolkit sees them -----------------------------------------------

TEST(FeatureRefusals, TheDrivesStatusReachesTheCaller)
{
    struct Case {
        const char* name;
        std::uint8_t fid;
        bool save;
        std::uint32_t nsid;
        Status expected;  // category 22 command specific, 23 generic
    } cases[] = {
        {"saving a feature that cannot be saved", 0x07, true, 0, Status(22, 0x0D, "")},
        {"a namespace on a controller-wide feature", 0x08, false, 1, Status(22, 0x0F, "")},
        {"an unknown namespace", 0x05, false, 5, Status(23, 0x0B, "")},
        {"an unknown feature", 0x7E, false, 0, Status(23, 0x02, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NvmeControllerRig rig;
        nf::NVMeFeature feature(rig.device, c.fid, 0);
        feature.attributes.setBoolean(fattrs::Save(), c.save);
        feature.attributes.setUInt32(attrs::NamespaceId(), c.nsid);
        EXPECT_EQ(feature.sendSetFeature(), c.expected);
        EXPECT_EQ(feature.getStatus(), c.expected);
    }
}

}  // namespace standard_features_test_file
