// Device status through the facade after discovery and identification, as the listing will show
// it: the built-in machine, and a machine with a drive in each state of its health.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/health_metrics/HealthMetrics.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace health_end_to_end_test_file {

using nlohmann::json;
namespace coreattrs = dravo::core::attributes;

// Serial number -> the health properties asked for.
std::map<std::string, dravo::core::AttributeCollection> healthOfEveryDrive(const json& document)
{
    // Declared before the manager and so destroyed after it: the simulated machine has to stay in
    // place while the manager scans and the devices are asked.
    testsupport::InstalledMachine machine(document);
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    // The configuration has to come before the scan, and the loop below reads the devices the scan
    // leaves in manager.devices.
    manager.scan();
    std::map<std::string, dravo::core::AttributeCollection> out;
    for (const auto& device : manager.devices) {
        dravo::features::health_metrics::HealthMetrics metrics(device);
        dravo::core::AttributeCollection asked;
        asked.add(coreattrs::DeviceStatus());
        asked.add(dravo::core::Attribute("Temperature", "Temperature", "string"));
        // The collection is both question and answer: the values are written into the entries
        // asked for. The returned status is not looked at, so a drive that refuses still gets its
        // entry, with the text the facade wrote.
        metrics.getHealthProperties(asked);
        out[device->getAttributeString(coreattrs::SerialNumber())] = asked;
    }
    return out;
}

// A serial the scan did not produce gives "(not found)", so a lost drive shows as a readable
// mismatch and cannot be taken for one whose status is "Unknown".
std::string statusOf(const std::map<std::string, dravo::core::AttributeCollection>& health, const std::string& serial)
{
    const auto it = health.find(serial);
    return it == health.end() ? "(not found)" : it->second.getString(coreattrs::DeviceStatus());
}

TEST(HealthEndToEnd, BuiltInMachineMakersDrivesAreHealthyTheForeignOneUnknown)
{
    const auto health = healthOfEveryDrive(json::parse(sim::Machine::builtInDocument()));
    EXPECT_EQ(statusOf(health, "QN545A000001"), "Healthy");
    EXPECT_EQ(statusOf(health, "QN760B000002"), "Healthy");
    EXPECT_EQ(statusOf(health, "QN860C000003"), "Healthy");
    EXPECT_EQ(statusOf(health, "K2X000000005"), "Unknown");
}

TEST(HealthEndToEnd, EachStateGivesItsText)
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/health-states.json");
    // An ASSERT, because json::parse would throw on a stream that did not open.
    ASSERT_TRUE(in.good());
    const auto health = healthOfEveryDrive(json::parse(in));
    // The two drives at -10 degrees, QN545H000005 and QN760H000019, are expected to be Healthy: a
    // temperature below zero is no failure.
    const std::map<std::string, std::string> expected = {
        {"QN545H000001", "Healthy"},
        {"QN545H000002", "SMART Attribute 05 failed."},
        {"QN545H000003", "Endurance Limit Reached"},
        {"QN545H000004", "SELFTEST FAIL 17"},
        {"QN545H000005", "Healthy"},
        {"QN760H000011", "Healthy"},
        {"QN760H000012", "Available Spare Below Threshold"},
        {"QN760H000013", "Temperature Threshold Exceeded"},
        {"QN760H000014", "Reliability Degraded"},
        {"QN760H000015", "Read Only Mode"},
        {"QN760H000016", "MemoryBackupDeviceFailed"},
        {"QN760H000017", "Endurance Limit Reached"},
        {"QN760H000018", "SELFTEST FAIL 23"},
        {"QN760H000019", "Healthy"},
    };
    for (const auto& [serial, text] : expected) EXPECT_EQ(statusOf(health, serial), text) << serial;
    // The lookup goes by the key, so name and type are left empty. Unlike statusOf, at() throws
    // for a missing serial.
    EXPECT_EQ(health.at("QN545H000005").get(dravo::core::Attribute("Temperature", "", "")).toString(), "-10");
    EXPECT_EQ(health.at("QN760H000019").get(dravo::core::Attribute("Temperature", "", "")).toString(), "-10");
}

}  // namespace health_end_to_end_test_file
