// One scan of the updater's configuration over a machine file of every inbox stack, a Storage
// Spaces pool and two volumes: the drive list that "show" prints.
#include <gtest/gtest.h>

#include <fstream>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace discovery_end_to_end_test_file {

namespace attributes = dravo::core::attributes;
using Strings = std::vector<std::string>;

nlohmann::json discoveryMachine()
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/discovery.json");
    return nlohmann::json::parse(in);
}

struct Drive {
    std::string devicePath;
    std::string model, serial, firmware;  // empty: not checked
    std::string transport;                // the path of the drive's own command set, "" for none
    std::string commandSet;
    Strings partitions;                   // Path of each record, "*" marking OS
    std::string controllerService;
    std::string driverVersion;
    bool member = false;
    // What the maker's product identifier makes of the drive: none of these is one of the
    // maker's drives, and the capacity text follows from the size each stack reports.
    std::string capacity;
};

const std::vector<Drive> kDrives = {
    {"\\\\.\\PHYSICALDRIVE0", "Quarnell Aster SATA SSD 512GB", "QSATA0000001", "ASTR0107", "ata::msft", "ATA",
     {"C*"}, "storahci", "10.0.22000.1", false, "476.94 GB (512,110,190,592 bytes)"},
    {"\\\\.\\PHYSICALDRIVE1", "Kestrel SAS 4TB", "KS000042", "K101", "scsi::msft", "SCSI", {"D"}, "lsi_sas3",
     "2.51.25.0", false, "465.75 GB (500,098,378,752 bytes)"},
    // The disk finder gives the inbox NVMe drive its SCSI transport; the NVMe extension adds the
    // NVMe path, whose identifier reads the revision without the blanks of its 8-byte field.
    {"\\\\.\\PHYSICALDRIVE2", "Saldrick NV 1TB", "NV0000000001", "BRZ1", "scsi::msft", "SCSI", {"_"},
     "stornvme", "10.0.22000.1", false, "931.51 GB (1,000,204,886,016 bytes)"},
    {"\\\\.\\PHYSICALDRIVE3", "", "", "", "", "", {}, "spaceport", "", false, "2.00 GB (2,147,483,648 bytes)"},
    {"\\\\.\\PHYSICALDRIVE4", "Quarnell Aster SATA SSD 1TB", "QSATA0000002", "ASTR0107", "ata::msft", "ATA", {},
     "storahci", "10.0.22000.1", true, "931.51 GB (1,000,204,886,016 bytes)"},
};

Strings partitionsOf(const dravo::core::Device& device)
{
    Strings out;
    for (const auto& p : device.getPartitions())
        out.push_back(p.getString(attributes::Path()) + (p.getBoolean(attributes::OS()) ? "*" : ""));
    return out;
}

dravo::core::DeviceList scanLikeTheUpdater()
{
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    return manager.devices;
}

TEST(DiscoveryEndToEnd, EveryDriveOnceInDeviceOrderWithItsTransportPartitionsAndController)
{
    testsupport::InstalledMachine machine(discoveryMachine());
    auto devices = scanLikeTheUpdater();
    ASSERT_EQ(devices.size(), kDrives.size());
    for (size_t i = 0; i < kDrives.size(); ++i) {
        const Drive& want = kDrives[i];
        const auto& got = *devices[i];
        SCOPED_TRACE(want.devicePath);
        EXPECT_EQ(got.getAttributeString(attributes::DevicePath()), want.devicePath);
        EXPECT_EQ(got.getAttributeInt32(attributes::Index()), static_cast<std::int32_t>(i));
        if (!want.model.empty()) {
            EXPECT_EQ(got.getAttributeString(attributes::ModelNumber()), want.model);
            EXPECT_EQ(got.getAttributeString(attributes::SerialNumber()), want.serial);
            EXPECT_EQ(got.getAttributeString(attributes::Firmware()), want.firmware);
        }
        const auto& sets = got.getCommandSets();
        if (want.transport.empty()) {
            EXPECT_EQ(sets.count("ATA") + sets.count("SCSI") + sets.count("SMART"), 0u);
        } else {
            ASSERT_EQ(sets.count(want.commandSet), 1u);
            EXPECT_EQ(sets.at(want.commandSet), want.transport);
        }
        // Pool members are reached only through their number: no interface handle behind them.
        EXPECT_EQ(got.getCommandPaths().count("block::msft"), want.member ? 0u : 1u);
        EXPECT_EQ(got.getCommandPaths().count("ioctl::generic"), want.member ? 0u : 1u);
        EXPECT_EQ(got.getAttributeBoolean(dravo::core::Attribute("StorageSpaceMember", "Storage Space Member", "boolean")),
                  want.member);
        EXPECT_EQ(partitionsOf(got), want.partitions);
        EXPECT_EQ(got.getAttributeString(attributes::ControllerService()), want.controllerService);
        EXPECT_EQ(got.getAttributeString(attributes::DriverVersion()), want.driverVersion);
        EXPECT_FALSE(got.hasAttribute(attributes::Quarnell()));
        EXPECT_FALSE(got.hasAttribute(attributes::Product()));
        EXPECT_FALSE(got.getAttributeBoolean(attributes::SMI()));
        EXPECT_EQ(got.getAttributeString(attributes::Capacity()), want.capacity);
        EXPECT_EQ(got.getCommandSets().count("NVME"), want.model.rfind("Saldrick", 0) == 0 ? 1u : 0u);
    }
}

TEST(DiscoveryEndToEnd, HealthyDrivesStayListedWhenOthersFail)
{
    auto doc = discoveryMachine();
    // A dead SAS drive, no storage management client, an NVMe disk whose device descriptor
    // comes back cut short and whose layout answer states more entries than it returns, and a
    // C: volume that states more extents than it returns.
    std::string sasInterface = sim::Machine::fromJson(doc)->disks()[1].interfacePath;
    doc["faults"] = {{{"operation", "open"}, {"path", sasInterface}, {"error", 1167}}};
    doc["storageSpaces"] = {{"library", false}};
    doc["disks"][2]["drive"]["storage"] = {
        {"bytesReturned", 10}, {"layout", {{"entries", {7, 7, 7, 7}}, {"reportedCount", 31}, {"bytesReturned", 8 + 32}}}};
    doc["volumes"] = {{"C:", {{"reportedExtents", 66}}}};
    testsupport::InstalledMachine machine(doc);
    auto devices = scanLikeTheUpdater();
    Strings paths;
    for (const auto& d : devices) paths.push_back(d->getAttributeString(attributes::DevicePath()));
    EXPECT_EQ(paths, (Strings{"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE2", "\\\\.\\PHYSICALDRIVE3"}));
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->getAttributeString(attributes::SerialNumber()), "QSATA0000001");
    EXPECT_EQ(partitionsOf(*devices[0]), Strings{"C*"});
    EXPECT_EQ(devices[1]->getCommandSets().count("SCSI"), 1u);
    EXPECT_EQ(partitionsOf(*devices[1]), Strings{"_"});
}

}  // namespace discovery_end_to_end_test_file
