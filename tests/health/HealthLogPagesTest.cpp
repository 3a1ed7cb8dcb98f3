// The SMART / Health, temperature statistics and vendor SMART attribute pages: their checks,
// decoding and renderings, read from the simulated controller.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageRegistry.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTAttribute.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_SMARTHealthLog.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_TempStatistics.h"
#include "tests/features/NvmeRig.h"

namespace health_log_pages_test_file {

using dravo::core::AttributeCollection;
using dravo::core::Status;
using namespace dravo::features::nvme_get_log;
using featuretest::NvmeRig;
using nlohmann::json;
namespace coreattrs = dravo::core::attributes;

// Replaces the whole health object of the standard drive instead of merging into it, so a test
// sees only the health values it names, plus whatever the simulator fills in.
json driveWithHealth(const json& health)
{
    json drive = featuretest::nvmeDrive();
    drive["health"] = health;
    return drive;
}

// A page whose payload a test sets, for lengths the drive never returns.
struct HeldHealthPage : NVMeGetLog_SMARTHealthLog {
    using NVMeGetLog_SMARTHealthLog::NVMeGetLog_SMARTHealthLog;
    // Sets the inherited payload directly, with no command sent, so the length checks in
    // parseFields and toXmlObject can be tried with sizes chosen by the test.
    void hold(const dravo::core::Payload& bytes) { payload = bytes; }
};
struct HeldTemperaturePage : NVMeGetLog_TempStatistics {
    using NVMeGetLog_TempStatistics::NVMeGetLog_TempStatistics;
    void hold(const dravo::core::Payload& bytes) { payload = bytes; }
};

// Maps each property's name to one of its XML attributes, the value unless another key such as
// "size" is given. The map loses the order and folds equal names into one entry, so tests that
// care about order or count look at object.properties itself.
std::map<std::string, std::string> properties(const dravo::core::xml::XmlObject& object,
                                              const char* valueKey = "value")
{
    std::map<std::string, std::string> out;
    for (const auto& p : object.properties) out[p->getAttribute("name")] = p->getAttribute(valueKey);
    return out;
}

// The warning byte 0x12 is 18, with bits 1 and 4 set: temperature and memory backup read True,
// reliability (bit 2) False. The counters are 128 bits wide and the "high" object sets their upper
// half, so power cycles of 5 with a high part of 1 are 2^64 + 5. They are printed in hexadecimal
// with the low half padded to 16 digits. Power Cycles has an extra 0 after the 0x, which Power On
// Hours and Data Units Read do not have.
TEST(SmartHealthPage, FieldsFromTheDrive)
{
    NvmeRig rig(featuretest::nvmeMachine(driveWithHealth({{"criticalWarning", 0x12},
                                                          {"temperatureC", 42},
                                                          {"availableSpare", 95},
                                                          {"availableSpareThreshold", 10},
                                                          {"percentageUsed", 3},
                                                          {"powerOnHours", 0x2710},
                                                          {"powerCycles", 5},
                                                          {"high", {{"powerCycles", 1}}}})));
    NVMeGetLog_SMARTHealthLog page(rig.device, AttributeCollection());
    // Parsing and rendering work on the payload this call leaves in the page, so there is no point
    // in going on if it fails.
    ASSERT_EQ(page.sendCommand(), Status());
    const AttributeCollection fields = page.parseFields();
    EXPECT_EQ(fields.size(), 20u);
    auto object = page.toXmlObject();
    EXPECT_EQ(object->getAttribute("name"), "SMART and Health Information");
    const auto values = properties(*object);
    EXPECT_EQ(values.at("Critical Warnings"), "18");
    EXPECT_EQ(values.at("Temperature has exceeded a critical threshold"), "True");
    EXPECT_EQ(values.at("Volatile memory backup device has failed"), "True");
    EXPECT_EQ(values.at("Device reliability has degraded"), "False");
    EXPECT_EQ(values.at("Temperature"), "42");
    EXPECT_EQ(values.at("Power On Hours"), "0x2710");
    EXPECT_EQ(values.at("Power Cycles"), "0x010000000000000005");
    EXPECT_EQ(values.at("Data Units Read"), "0x0");
    EXPECT_EQ(values.at("Available Spare Normalized percentage of the remaining spare capacity available"), "95");
    EXPECT_EQ(values.at("Available Spare Threshold Percentage"), "10");
    // Sizes are in bytes: 16 for a 128-bit counter and 1 for a percentage. Temperature shows 4,
    // although the NVMe log page itself holds it in two bytes.
    const auto sizes = properties(*object, "size");
    EXPECT_EQ(sizes.at("Temperature"), "4");
    EXPECT_EQ(sizes.at("Power On Hours"), "16");
    EXPECT_EQ(sizes.at("Percentage Used"), "1");
    for (const auto& p : object->properties) EXPECT_EQ(p->getAttribute("name"), p->getAttribute("displayName"));
}

TEST(SmartHealthPage, BelowZeroAndShortPages)
{
    // NVMe pages carry this temperature in kelvin, so -10 is stored as about 263 and the
    // conversion back must give a signed result.
    NvmeRig rig(featuretest::nvmeMachine(driveWithHealth({{"temperatureC", -10}})));
    NVMeGetLog_SMARTHealthLog page(rig.device, AttributeCollection());
    ASSERT_EQ(page.sendCommand(), Status());
    EXPECT_EQ(properties(*page.toXmlObject()).at("Temperature"), "-10");

    HeldHealthPage held(rig.device, AttributeCollection());
    // A page that has sent no command has no payload and renders as an object without properties.
    EXPECT_TRUE(held.toXmlObject()->properties.empty());
    // One byte short of the 512-byte page: the whole page is rejected, and no field is decoded
    // from the part that is there.
    held.hold(dravo::core::Payload(511));
    EXPECT_TRUE(held.parseFields().empty());
    // At full length all 20 fields are decoded, though these bytes came from no drive: the check
    // is on the length, not on the contents.
    held.hold(dravo::core::Payload(512));
    EXPECT_EQ(held.parseFields().size(), 20u);
}

// UUIDSupported is false in all three rows, so either SMI or OCP 2.0 alone is enough for a refusal
// with code 3. canRun and sendCommand must agree, as a caller may go straight to sendCommand.
TEST(TemperatureStatisticsPage, RefusedWithoutUuidsOnSomeDrives)
{
    struct Case {
        const char* name;
        bool uuid, smi, ocp2;
        Status expected;
    } cases[] = {
        {"SMI without UUIDs", false, true, false, Status(10, 3, "")},
        {"OCP 2.0 without UUIDs", false, false, true, Status(10, 3, "")},
        {"neither", false, false, false, Status()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The drive does have the page, so the refusals come from the flags set below and the
        // "neither" row can succeed.
        NvmeRig rig(featuretest::nvmeMachine(driveWithHealth({{"temperatureStatistics", {1, 2, 3}}})));
        rig.device->setAttributeBoolean(coreattrs::UUIDSupported(), c.uuid);
        rig.device->setAttributeBoolean(coreattrs::SMI(), c.smi);
        rig.device->setAttributeBoolean(coreattrs::OCP2Point0OrGreater(), c.ocp2);
        NVMeGetLog_TempStatistics page(rig.device, AttributeCollection());
        EXPECT_EQ(page.canRun(), c.expected);
        EXPECT_EQ(page.sendCommand(), c.expected);
    }
}

// Fourteen numbers go in and eight properties come out: entry 0 is the current temperature, 3 the
// highest, 4 the lowest, 10 the maximum operating temperature, 12 the minimum and 13 the offset.
// Entries 12 and 13 both hold -5, but only the offset is read as signed; the minimum shows 2^64 -
// 5.
TEST(TemperatureStatisticsPage, RenderingWithTheSignedOffset)
{
    NvmeRig rig(featuretest::nvmeMachine(
        driveWithHealth({{"temperatureStatistics", {35, 0, 1, 70, 20, 0, 0, 0, 0, 0, 85, 0, -5, -5}}})));
    NVMeGetLog_TempStatistics page(rig.device, AttributeCollection());
    ASSERT_EQ(page.sendCommand(), Status());
    auto object = page.toXmlObject();
    EXPECT_EQ(object->getAttribute("name"), "Temp Statistics");
    EXPECT_EQ(object->getAttribute("key"), "Temp Statistics");
    // Stops the test before the indexing below, which would be undefined on an empty list.
    ASSERT_EQ(object->properties.size(), 8u);
    EXPECT_EQ(object->properties[0]->getAttribute("name"), "Current Temperature");
    const auto values = properties(*object);
    EXPECT_EQ(values.at("Current Temperature"), "35");
    EXPECT_EQ(values.at("Highest Temperature"), "70");
    EXPECT_EQ(values.at("Lowest Temperature"), "20");
    EXPECT_EQ(values.at("Maximum operating temperature"), "85");
    EXPECT_EQ(values.at("Minimum operating temperature"), "18446744073709551611");  // unsigned field
    EXPECT_EQ(values.at("Estimated offset in Celsius"), "-5");

    HeldTemperaturePage held(rig.device, AttributeCollection());
    // Too short for the page, so the object comes back without properties, as it does for the
    // health page.
    held.hold(dravo::core::Payload(100));
    EXPECT_TRUE(held.toXmlObject()->properties.empty());
}

TEST(TemperatureStatisticsPage, ADriveWithoutThePageAnswersInvalidLogPage)
{
    NvmeRig rig;
    NVMeGetLog_TempStatistics page(rig.device, AttributeCollection());
    EXPECT_NE(page.sendCommand(), Status());
    // A failed command leaves no data behind, so nothing stale or partial can be rendered as
    // temperatures.
    EXPECT_EQ(page.getPayload().data(), nullptr);
}

TEST(SmartAttributePage, RenderingAndRegistration)
{
    NvmeRig rig(featuretest::nvmeMachine(
        driveWithHealth({{"smartAttributes", json::array({{{"id", 0x09}, {"current", 100}, {"raw", 10000}},
                                                          {{"id", 0xF4}, {"raw", 3}}})}})));
    auto& registry = getLogPageRegistry();
    for (const char* name : {"SmartHealthInfo", "TemperatureStatistics", "SmartAttributes"}) {
        EXPECT_EQ(registry.count(name), 1u) << name;
    }
    // The registry holds boost::any values, so the cast has to name the exact stored type; any
    // other type throws bad_any_cast. The creator takes the same device and request collection as
    // the page constructors used above.
    auto created = boost::any_cast<LogPageCreator>(registry.at("SmartAttributes"))(rig.device, AttributeCollection());
    ASSERT_EQ(created->sendCommand(), Status());
    // The length is that of the page and not of two entries; the rendering below still shows just
    // the two attributes that are set.
    EXPECT_EQ(created->getPayload().size(), 516u);
    auto object = created->toXmlObject();
    EXPECT_EQ(object->getAttribute("name"), "SMART Attributes");
    ASSERT_EQ(object->objects.size(), 2u);
    EXPECT_EQ(object->objects[0]->getAttribute("name"), "SMART Attribute");
    // The key is the attribute id as two upper-case hexadecimal digits, so 0x09 keeps its leading
    // zero.
    EXPECT_EQ(object->objects[0]->getAttribute("key"), "09");
    EXPECT_EQ(object->objects[1]->getAttribute("key"), "F4");
    const auto values = properties(*object->objects[1]);
    // The raw value of F4 counts units of 32 MiB: 3 * 33554432 = 100663296 bytes.
    EXPECT_EQ(values.at("Raw (Bytes)"), "100663296");
    EXPECT_EQ(values.at("Description"), "NAND Bytes Written");
}

}  // namespace health_log_pages_test_file
