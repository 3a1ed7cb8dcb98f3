// The CSMI extension's scan: the driver services' access value, the walk over the device map's
// SCSI ports, and which ports are asked what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace csmi_extension_test_file {

using namespace csmitest;
using dravo::device_finder_extensions::csmi::DeviceFinderExtension;

std::vector<std::string> registryWrites(const sim::Machine& machine)
{
    std::vector<std::string> writes;
    for (const auto& e : machine.journal())
        if (e.action == "registry.set") writes.push_back(e.target + "=" + e.detail);
    return writes;
}

nlohmann::json withServices(const std::vector<std::string>& services)
{
    auto doc = raidMachine();
    for (size_t i = 0; i < services.size(); ++i) {
        doc["controllers"].push_back({{"name", "svc" + std::to_string(i)},
                                      {"pci", {{"vendor", "2B1A"}, {"device", "2822"}}},
                                      {"service", services[i]},
                                      {"mode", "raid"},
                                      {"port", 5 + i}});
    }
    return doc;
}

const std::string SERVICES = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";

TEST(CsmiRegistry, TheAccessValueIsWrittenWhereTheKeyIsAndDiffers)
{
    testsupport::InstalledMachine machine(withServices({"qurxsvcV", "qurxsvc"}));
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    EXPECT_EQ(registryWrites(*machine), (std::vector<std::string>{SERVICES + "qurxsvc\\Parameters\\CSMI=3",
                                                                  SERVICES + "qurxsvcV\\Parameters\\CSMI=3"}));
    EXPECT_TRUE(log.hasMessageContaining(
        "Failed to open CSMI registry key: System\\CurrentControlSet\\Services\\qurxsvcA\\Parameters"));
    EXPECT_TRUE(log.hasMessageContaining("Set CSMI registry to All Access: System\\CurrentControlSet\\Services\\qurxsvc\\Parameters"));
    // Set already: a second scan changes nothing.
    machine->clearJournal();
    DeviceFinderExtension().scan(devices);
    EXPECT_TRUE(registryWrites(*machine).empty());
}

TEST(CsmiRegistry, ADeniedWriteIsLoggedAndTheScanGoesOn)
{
    auto doc = withServices({"qurxsvc"});
    doc["faults"] = {{{"operation", "RegSetValueEx"}, {"error", 5}}};
    testsupport::InstalledMachine machine(doc);
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    EXPECT_TRUE(registryWrites(*machine).empty());
    EXPECT_TRUE(log.hasMessageContaining(
        "Failed to set CSMI registry to All Access: System\\CurrentControlSet\\Services\\qurxsvc\\Parameters"));
    EXPECT_EQ(devices.size(), 2u);  // the members, with no volume in the list to attach to
}

TEST(CsmiRegistry, WithoutADeviceMapTheWritesStillHappen)
{
    testsupport::InstalledMachine machine(
        nlohmann::json{{"registry", {{"SYSTEM\\CurrentControlSet\\Services\\qurxsvc\\Parameters", nlohmann::json::object()}}}});
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    EXPECT_EQ(registryWrites(*machine).size(), 1u);
    EXPECT_TRUE(log.hasMessageContaining("No SCSI port devices listed at HARDWARE\\DEVICEMAP\\Scsi"));
    EXPECT_TRUE(devices.empty());
}

TEST(CsmiPorts, TheDeviceMapWalk)
{
    auto doc = raidMachine();
    const std::string map = "HARDWARE\\DEVICEMAP\\Scsi\\";
    // In name order: Scsi Port 0, Scsi Port 12, Scsi Port 1x, Scsi Port 2, Scsi Port 2 and more,
    // Scsi Port 3.
    doc["registry"] = {{map + "Scsi Port 12", nlohmann::json::object()},
                       {map + "Scsi Port 1x", nlohmann::json::object()},
                       {map + "Scsi Port 2 and more", nlohmann::json::object()},
                       {map + "Scsi Port 3", nlohmann::json::object()}};
    testsupport::InstalledMachine machine(doc);
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    EXPECT_TRUE(log.hasMessageContaining("Opening connection to \\\\.\\SCSI12:"));
    EXPECT_TRUE(log.hasMessageContaining("\\\\.\\SCSI12: handle failed to open, could not continue to test for CSMI"));
    EXPECT_TRUE(log.hasMessageContaining("Skipping the device map key Scsi Port 1x: it names no SCSI port"));
    EXPECT_FALSE(log.hasMessageContaining("SCSI1x"));
    // A name that does not fit the 16-character buffer ends the walk before port 3.
    EXPECT_TRUE(log.hasMessageContaining("Failed to get next portkey at portIndex 4, exiting assuming we are at the end"));
    EXPECT_FALSE(log.hasMessageContaining("Opening connection to \\\\.\\SCSI3:"));
    EXPECT_EQ(devices.size(), 2u);
}

TEST(CsmiPorts, APortWithoutCsmiIsAskedOnlyForItsDriver)
{
    testsupport::InstalledMachine machine(raidMachine());
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    // Asked once more, as every failed scan request is: twice the driver query, nothing else.
    const auto inbox = csmiRequests(0);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].controlCode, 1u);
    EXPECT_EQ(inbox[1].controlCode, 1u);
    EXPECT_TRUE(log.hasMessageContaining("IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_DRIVER_INFO failed: 1 = "));
    // The RAID port: driver, PHYs, RAID summary, one configuration request, then the path
    // tests and identification through STP.
    const auto raid = csmiRequests();
    ASSERT_GE(raid.size(), 4u);
    const std::pair<const char*, unsigned> order[] = {{"CSMIALL", 1}, {"CSMISAS", 20}, {"CSMIARY", 10}, {"CSMIARY", 11}};
    const std::size_t sizes[] = {204, 2080, 128, 136 * 2 + 200};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(raid[i].signature, order[i].first);
        EXPECT_EQ(raid[i].controlCode, order[i].second);
        EXPECT_EQ(raid[i].bytes.size(), sizes[i]);
        EXPECT_EQ(raid[i].bytes[12], 60);  // Timeout
        EXPECT_EQ(raid[i].bytes[24] | (raid[i].bytes[25] << 8), sizes[i] - 28);
    }
    for (size_t i = 4; i < raid.size(); ++i) EXPECT_EQ(raid[i].controlCode, 25u);
}

TEST(CsmiPorts, ADriverRefusingTheDriverQueryGetsNothingElse)
{
    testsupport::InstalledMachine machine(raidMachine({{"faults", {{{"controlCode", 1}, {"returnCode", 3}}}}}));
    dravo::testsupport::LogCapture log;
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    // The refusal is asked once more, as every failed scan request is; nothing else is sent.
    const auto sent = csmiRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].controlCode, 1u);
    EXPECT_EQ(sent[1].controlCode, 1u);
    EXPECT_TRUE(log.hasMessageContaining("CSMI failure reported: 3"));
    EXPECT_TRUE(devices.empty());
}

TEST(CsmiPorts, AClonedExtensionSharesItsIoControlUtility)
{
    DeviceFinderExtension extension;
    auto copy = extension.clone();
    auto* csmi = dynamic_cast<DeviceFinderExtension*>(copy.get());
    ASSERT_NE(csmi, nullptr);
    EXPECT_EQ(csmi->getName(), "CSMI");
    EXPECT_EQ(csmi->getPriority(), 99);
    EXPECT_EQ(csmi->helper().utility, extension.helper().utility);
}

}  // namespace csmi_extension_test_file
