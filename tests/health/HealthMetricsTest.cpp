// Health metrics on the simulated SATA and NVMe drives: every key from the profile's values,
// the keys a protocol lacks, the facade's "Unknown" and the device-status precedence.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dravo/core/PropertyText.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/health_metrics/HealthMetrics.h"
#include "dravo/features/health_metrics/HealthMetrics_ATA.h"
#include "dravo/features/health_metrics/HealthMetrics_NVMe.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/features/AtaRig.h"
#include "tests/features/NvmeRig.h"

namespace health_metrics_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using dravo::features::health_metrics::HealthMetrics;
using nlohmann::json;
namespace coreattrs = dravo::core::attributes;
namespace products = dravo::features::product_identifiers::products;

// One SMART attribute of the drive's document. With the defaults, a current value of 100 over a
// threshold of 0, it does not fail; the failing rows below pass 5 against a threshold of 10, with
// flags 0x33, where bit 0 marks a pre-failure attribute.
json a(int id, std::uint64_t raw, int current = 100, int flags = 0x32, int threshold = 0)
{
    return {{"id", id}, {"raw", raw}, {"current", current}, {"flags", flags}, {"threshold", threshold}};
}

json ataAttributes()
{
    // Several raw values pack more than one number. The low 16 bits of C2 are the temperature,
    // 0x23 = 35. AD holds the minimum, maximum and average erase cycles in 16 bits each from the
    // low end: 0x03E8 = 1000, 0x07D0 = 2000, 0x0BB8 = 3000. EA has the throttle status in its low
    // byte, 1, and the count above it, 0x1234 = 4660. E9 and E7 matter through their current
    // value, not their raw one.
    return json::array({a(0xC2, 0x0000001E0023ull), a(0x09, 0x1234), a(0xE9, 0, 97), a(0xE7, 0, 90), a(0xC0, 0xAB),
                        a(0xAB, 5), a(0xAC, 6), a(0xAD, 0x00000BB807D003E8ull), a(0xB8, 7, 100, 0x32, 1),
                        a(0xC7, 8), a(0xEA, 0x123401), a(0xE2, 1024), a(0xE3, 30), a(0xE4, 60)});
}

// A SATA drive that is ready to be asked: SMART is on and the device model already says Healthy.
// That status is what the metrics report when nothing overrides it, so a test for a worse verdict
// starts from a good one.
struct AtaDriveRig : featuretest::AtaRig {
    explicit AtaDriveRig(const json& attributes = ataAttributes(), const json& extra = json::object())
        : AtaRig(featuretest::ataMachine(drive(attributes, extra)))
    {
        device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
        device->setAttributeString(coreattrs::DeviceStatus(), "Healthy");
    }
    static json drive(const json& attributes, json extra)
    {
        json d = featuretest::ataDrive(1000215216, {{"health", {{"smartAttributes", attributes}}},
                                                    {"logs", {{"0xB8:0", "010AFF0102030405060708090A0B0C0D0E0F1011"}}}});
        // merge_patch merges objects key by key, replaces arrays whole and removes a key whose
        // patch is null. The empty object passed by default changes nothing, while {"logs": null}
        // takes the log away.
        d.merge_patch(extra);
        return d;
    }
};

struct NvmeDriveRig : featuretest::NvmeRig {
    // The base class needs the finished machine document before this constructor's body runs, so a
    // lambda called on the spot builds it.
    explicit NvmeDriveRig(const json& health)
        : NvmeRig(featuretest::nvmeMachine([&] {
              json d = featuretest::nvmeDrive();
              d["health"] = health;
              return d;
          }()))
    {
        device->setAttributeString(coreattrs::DeviceStatus(), "Healthy");
        device->setAttributeBoolean(coreattrs::SMARTEnabled(), true);
    }
};

// Uses each key as its own name and gives it the type string. The metrics replace type and name
// for the keys they know, so what a test reads back comes from them and not from here.
AttributeCollection request(std::initializer_list<const char*> keys)
{
    AttributeCollection c;
    for (const char* k : keys) c.add(dravo::core::Attribute(k, k, "string"));
    return c;
}

// Each entry's value as the XML writer would show it.
std::map<std::string, std::string> values(const AttributeCollection& c)
{
    std::map<std::string, std::string> out;
    // Goes by the entry's name and not by the collection's key, so comparing the map also checks
    // the spelling the metrics gave each name.
    for (const auto& [key, entry] : c) out[entry.getName()] = entry.toString();
    return out;
}

TEST(HealthMetricsAta, EveryKeyFromTheDrive)
{
    AtaDriveRig rig;
    dravo::features::health_metrics::HealthMetrics_ATA metrics(rig.device);
    // An empty collection asks for every key the protocol has; one with entries, as in the next
    // test, is answered for those entries.
    AttributeCollection all;
    ASSERT_EQ(metrics.getHealthProperties(all), Status());
    EXPECT_EQ(all.size(), 16u);
    const auto v = values(all);
    // PercentageUsed is 100 minus the current value of E9: 100 - 97 = 3. EnduranceAnalyzer comes
    // from E2 and E4: 1 per cent in 60 minutes gives 6000 minutes, 0.0114 years, shown with two
    // decimals. FailureLog is the hexadecimal text of the log set in the rig, unchanged.
    const std::map<std::string, std::string> expected = {
        {"Temperature", "35"},
        {"PowerOnHours", "0x1234"},
        {"PercentageUsed", "3"},
        {"UnsafeShutdowns", "0xAB"},
        {"ProgramFailCount", "5"},
        {"EraseFailCount", "6"},
        {"AverageNandEraseCycles", "3000"},
        {"MinNandEraseCycles", "1000"},
        {"MaxNandEraseCycles", "2000"},
        {"EndToEndErrorDetectionCount", "7"},
        {"CrcErrorCount", "8"},
        {"ThermalThrottleStatus", "1"},
        {"ThermalThrottleCount", "4660"},
        {"DeviceStatus", "Healthy"},
        {"EnduranceAnalyzer", "0.01"},
        {"FailureLog", "010AFF0102030405060708090A0B0C0D0E0F1011"},
    };
    EXPECT_EQ(v, expected);
    EXPECT_EQ(all.get(dravo::features::health_metrics::attributes::Temperature()).getDescription(), "Celsius");
}

// Keys match in any case, and the entry comes back with the metrics' own name and type, here
// sint32 instead of the string asked for. A key SATA lacks, or one nobody knows, gets the
// not-found text, and the call as a whole still succeeds.
TEST(HealthMetricsAta, KeysInAnyCaseAndKeysItLacks)
{
    AtaDriveRig rig;
    // The product decides which attribute gives the wear: for this one it is E7, so 100 - 90 = 10,
    // where the test above gets 3 from E9.
    rig.device->setAttributeString(coreattrs::Product(), products::Dorvaine);
    dravo::features::health_metrics::HealthMetrics_ATA metrics(rig.device);
    AttributeCollection asked = request({"temperature", "percentageused", "AvailableSpare", "Colour"});
    ASSERT_EQ(metrics.getHealthProperties(asked), Status());
    const auto entry = asked.get(dravo::core::Attribute("Temperature", "", ""));
    EXPECT_EQ(entry.getName(), "Temperature");
    EXPECT_EQ(entry.getType(), "sint32");
    const auto v = values(asked);
    EXPECT_EQ(v.at("PercentageUsed"), "10");  // E7 on this product
    EXPECT_EQ(v.at("AvailableSpare"), dravo::core::texts::propertyNotFound());
    EXPECT_EQ(v.at("Colour"), dravo::core::texts::propertyNotFound());
}

// 0xFFF6 is read as a signed 16-bit number, 65526 - 65536 = -10. A current value of 253 would give
// 100 - 253 = -153 and is held at 0. With E2 and E4 absent there is no estimate, and the null
// patch has removed the log, so both keys get the not-found text.
TEST(HealthMetricsAta, ValuesAtTheEdges)
{
    AtaDriveRig rig(json::array({a(0xC2, 0xFFF6), a(0x09, 0), a(0xE9, 0, 253)}), {{"logs", nullptr}});
    dravo::features::health_metrics::HealthMetrics_ATA metrics(rig.device);
    AttributeCollection asked = request({"Temperature", "PowerOnHours", "PercentageUsed", "EnduranceAnalyzer", "FailureLog"});
    ASSERT_EQ(metrics.getHealthProperties(asked), Status());
    const auto v = values(asked);
    EXPECT_EQ(v.at("Temperature"), "-10");
    EXPECT_EQ(v.at("PowerOnHours"), "0x0");
    EXPECT_EQ(v.at("PercentageUsed"), "0");  // a normalized value above 100 is no negative wear
    EXPECT_EQ(v.at("EnduranceAnalyzer"), dravo::core::texts::propertyNotFound());
    EXPECT_EQ(v.at("FailureLog"), dravo::core::texts::propertyNotFound());
}

// The error string wins over everything else, then SMART being off, then a failing attribute. Of
// two failing attributes the later one in the list is named, C4 and not 05. In the used-up row
// 102400 is 100 per cent of wear, and with zero minutes the estimate is 0 years.
TEST(HealthMetricsAta, DeviceStatusPrecedence)
{
    struct Case {
        const char* name;
        json attributes;
        std::string errorText;
        std::string expected;
        // Rows that leave this out have SMART on; the last three set it to false.
        bool smartOn = true;
    } cases[] = {
        {"healthy", ataAttributes(), "", "Healthy"},
        {"the last failing attribute", json::array({a(0x05, 0, 5, 0x33, 10), a(0xC4, 0, 5, 0x33, 10), a(0xE2, 1024), a(0xE4, 60)}),
         "", "SMART Attribute C4 failed."},
        {"the error string first", json::array({a(0x05, 0, 5, 0x33, 10)}), "SELF TEST FAILED", "SELF TEST FAILED"},
        {"a used-up estimate", json::array({a(0xE2, 102400), a(0xE4, 0)}), "", "Endurance Limit Reached"},
        // SMART off gives nothing to judge: never healthy, and no stale verdict either.
        {"SMART off", ataAttributes(), "", "Unknown: SMART is not enabled.", false},
        {"SMART off, a failing attribute kept", json::array({a(0xC4, 0, 5, 0x33, 10)}), "",
         "Unknown: SMART is not enabled.", false},
        {"SMART off, the error string first", ataAttributes(), "SELF TEST FAILED", "SELF TEST FAILED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SMART is switched off in two places, the drive's own state here and the flag on the
        // device model below. The second has to follow the rig's construction, because its
        // constructor sets the flag to true.
        AtaDriveRig rig(c.attributes, c.smartOn ? json::object() : json{{"state", {{"smartEnabled", false}}}});
        rig.device->setAttributeBoolean(coreattrs::SMARTEnabled(), c.smartOn);
        rig.device->setAttributeString(coreattrs::ErrorString(), c.errorText);
        // Without a self-check failure the status the device model gave it stands.
        HealthMetrics metrics(rig.device);
        AttributeCollection asked = request({"DeviceStatus"});
        const Status status = metrics.getHealthProperties(asked);
        EXPECT_EQ(asked.getString(coreattrs::DeviceStatus()), c.expected);
        // A bad verdict is an answer and not an error: the call succeeds for a failing drive too.
        EXPECT_EQ(status, Status());
    }
}

// Three pages feed the keys: SMART / Health, temperature statistics and the vendor attributes.
// Both of the first two carry a current temperature, and the values differ so that the source
// shows: 27 comes from the health page, not 35 from the statistics.
TEST(HealthMetricsNvme, EveryKeyFromTheDrive)
{
    NvmeDriveRig rig({{"temperatureC", 27},
                      {"availableSpare", 97},
                      {"percentageUsed", 4},
                      {"powerCycles", 26},
                      {"powerOnHours", 5},
                      {"high", {{"powerOnHours", 1}}},
                      {"temperatureStatistics", {35, 0, 0, 70, 20, 0, 0, 0, 0, 0, 85, 0, 3, 0}},
                      {"smartAttributes",
                       json::array({a(0xAB, 5), a(0xAC, 6), a(0xAD, 0x00000BB807D003E8ull), a(0xB8, 7), a(0xC7, 8),
                                    a(0xEA, 0x123401), a(0xE2, 1024), a(0xE4, 60)})}});
    dravo::features::health_metrics::HealthMetrics_NVMe metrics(rig.device);
    AttributeCollection all;
    ASSERT_EQ(metrics.getHealthProperties(all), Status());
    EXPECT_EQ(all.size(), 28u);
    // PowerCycles 26 is 0x1A and keeps the extra 0 after 0x, as do the three zero counters, shown
    // as 0x00. PowerOnHours has a high part of 1 and a low part of 5, so 2^64 + 5, and no extra 0.
    // The erase and throttle values are unpacked from AD and EA in the same way as on SATA.
    const std::map<std::string, std::string> expected = {
        {"Temperature", "27"},
        {"AvailableSpare", "97"},
        {"PercentageUsed", "4"},
        {"PowerCycles", "0x01A"},
        {"PowerOnHours", "0x10000000000000005"},
        {"UnsafeShutdowns", "0x00"},
        {"MediaErrors", "0x00"},
        {"ErrorInfoLogEntries", "0x00"},
        {"HighestLifetimeTemperature", "70"},
        {"LowestLifetimeTemperature", "20"},
        {"SpecifiedPCBMaxOperatingTemp", "85"},
        {"SpecifiedPCBMinOperatingTemp", "3"},
        {"ProgramFailCount", "5"},
        {"EraseFailCount", "6"},
        {"AverageNandEraseCycles", "3000"},
        {"MinNandEraseCycles", "1000"},
        {"MaxNandEraseCycles", "2000"},
        {"EndToEndErrorDetectionCount", "7"},
        {"CrcErrorCount", "8"},
        {"ThermalThrottleStatus", "1"},
        {"ThermalThrottleCount", "4660"},
        {"DeviceStatus", "Healthy"},
        {"EnduranceAnalyzer", "0.01"},
        {"AvailableSpareBelowThreshold", "False"},
        {"TemperatureThresholdExceeded", "False"},
        {"ReliabilityDegraded", "False"},
        {"ReadOnlyMode", "False"},
        {"MemoryBackupDeviceFailed", "False"},
    };
    EXPECT_EQ(values(all), expected);
}

// Without the temperature statistics page only the keys that depend on it get the not-found text;
// the others are still answered and the call succeeds. FailureLog is a key of the SATA side and is
// treated the same way.
TEST(HealthMetricsNvme, BelowZeroNoStatisticsPageAndAtaKeys)
{
    NvmeDriveRig rig(json{{"temperatureC", -23}});
    dravo::features::health_metrics::HealthMetrics_NVMe metrics(rig.device);
    AttributeCollection asked = request({"Temperature", "HighestLifetimeTemperature", "SpecifiedPCBMinOperatingTemp",
                                         "FailureLog", "PowerCycles"});
    ASSERT_EQ(metrics.getHealthProperties(asked), Status());
    const auto v = values(asked);
    EXPECT_EQ(v.at("Temperature"), "-23");
    EXPECT_EQ(v.at("HighestLifetimeTemperature"), dravo::core::texts::propertyNotFound());
    EXPECT_EQ(v.at("SpecifiedPCBMinOperatingTemp"), dravo::core::texts::propertyNotFound());
    EXPECT_EQ(v.at("FailureLog"), dravo::core::texts::propertyNotFound());
    EXPECT_EQ(v.at("PowerCycles"), "0x00");
}

// 0x06 has bits 1 and 2 set and bit 1 gives the text. The error string wins even over 0x1F, where
// all five warning bits are set. A used-up estimate counts once there is no warning: 102400 is 100
// per cent, and zero minutes give 0 years.
TEST(HealthMetricsNvme, DeviceStatusPrecedence)
{
    struct Case {
        const char* name;
        int warning;
        std::string errorText;
        json attributes;
        std::string expected;
    } cases[] = {
        {"no warning", 0x00, "", json::array({a(0xE2, 1024), a(0xE4, 60)}), "Healthy"},
        {"bit 1 before bit 2", 0x06, "", json::array(), "Temperature Threshold Exceeded"},
        {"bit 4 alone", 0x10, "", json::array(), "MemoryBackupDeviceFailed"},
        {"bit 0", 0x01, "", json::array(), "Available Spare Below Threshold"},
        {"the error string first", 0x1F, "SELF TEST FAILED", json::array(), "SELF TEST FAILED"},
        {"a used-up estimate", 0x00, "", json::array({a(0xE2, 102400), a(0xE4, 0)}), "Endurance Limit Reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json health = {{"criticalWarning", c.warning}};
        // Rows with an empty array leave the vendor attributes out of the document, so there is no
        // estimate to be had and the verdict has to come from the warning bits or the error
        // string.
        if (!c.attributes.empty()) health["smartAttributes"] = c.attributes;
        NvmeDriveRig rig(health);
        rig.device->setAttributeString(coreattrs::ErrorString(), c.errorText);
        HealthMetrics metrics(rig.device);
        AttributeCollection asked = request({"DeviceStatus"});
        EXPECT_EQ(metrics.getHealthProperties(asked), Status());
        EXPECT_EQ(asked.getString(coreattrs::DeviceStatus()), c.expected);
    }
}

// A refused drive gets "Unknown" in every entry asked for, although the rig has already set its
// device status to Healthy, and the facade's status says why: 1 for a foreign drive, 11 for RAID.
TEST(HealthMetricsFacade, UnknownWhenTheDriveCannotBeAsked)
{
    struct Case {
        const char* name;
        bool quarnell, raid;
        Status expected;
    } cases[] = {
        {"a foreign drive", false, false, Status(10, 1, "")},
        {"a RAID volume", true, true, Status(10, 11, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaDriveRig rig;
        rig.device->setAttributeBoolean(coreattrs::Quarnell(), c.quarnell);
        rig.device->setAttributeBoolean(coreattrs::RAID(), c.raid);
        HealthMetrics metrics(rig.device);
        AttributeCollection asked = request({"DeviceStatus", "Temperature"});
        EXPECT_EQ(metrics.getHealthProperties(asked), c.expected);
        for (const auto& [key, entry] : asked) {
            EXPECT_EQ(entry.getString(), "Unknown");
            EXPECT_EQ(entry.getType(), "string");
        }
        // The refusal is decided from the device model alone, so no command may have reached the
        // drive.
        EXPECT_TRUE(rig.sent().empty());
        // An empty request stays empty on a refused drive; it is not filled with "Unknown" for
        // every key.
        AttributeCollection empty;
        metrics.getHealthProperties(empty);
        EXPECT_TRUE(empty.empty());
    }
    // A device made by hand, with no drive behind it. Quarnell is set to true so that it is not
    // turned away as foreign with code 1; it then fails with code 35, and the entry still reads
    // "Unknown".
    auto bare = std::make_shared<dravo::core::Device>();
    bare->setAttributeBoolean(coreattrs::Quarnell(), true);
    HealthMetrics none(bare);
    AttributeCollection asked = request({"DeviceStatus"});
    EXPECT_EQ(none.getHealthProperties(asked).code, 35);
    EXPECT_EQ(asked.getString(coreattrs::DeviceStatus()), "Unknown");
}

}  // namespace health_metrics_test_file
