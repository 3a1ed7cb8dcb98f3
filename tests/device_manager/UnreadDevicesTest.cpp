// What the finders and extensions could not read reaches the device manager's list, one entry per
// path, fresh for every scan, beside the devices they did find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"

namespace dravo::core {
namespace unread_devices_test_file {

using Entries = std::vector<std::pair<std::string, int>>;

// Finds one device, records the entries it is given, then throws when told to.
class RecordingFinder : public DeviceFinder {
public:
    // The entries are shared with the test, which can change them between scans even though the
    // manager works on a clone.
    RecordingFinder(std::shared_ptr<Entries> entries, bool throws) : DeviceFinder("Recording"), entries(entries), throws(throws) {}
    void scan(DeviceList& devices) override
    {
        devices.push_back(std::make_shared<Device>());
        // Each pair becomes one call, duplicates included, so merging equal paths is left to the
        // code under test. The code is the second Status argument, which entriesOf reads back.
        for (const auto& [path, code] : *entries) addUnreadDevice(unreadDevices, path, Status(1, code, "failed"));
        // Comes last on purpose: by now the device and the entries are recorded, and both must
        // survive the exception.
        if (throws) throw std::runtime_error("the finder gave up");
    }
    // Passes on the shared entries but not the unread list, so a clone starts with none of its
    // own.
    std::unique_ptr<DeviceFinder> clone() const override { return std::make_unique<RecordingFinder>(entries, throws); }

    std::shared_ptr<Entries> entries;
    bool throws;
};

// Records unread entries as the finder does but adds no device, so the device count in the test
// depends on the finder alone.
class RecordingExtension : public DeviceFinderExtension {
public:
    explicit RecordingExtension(std::shared_ptr<Entries> entries) : DeviceFinderExtension("RecordingExtension"), entries(entries) {}
    void scan(DeviceList&) override
    {
        for (const auto& [path, code] : *entries) addUnreadDevice(unreadDevices, path, Status(1, code, "failed"));
    }
    std::unique_ptr<DeviceFinderExtension> clone() const override { return std::make_unique<RecordingExtension>(entries); }

    std::shared_ptr<Entries> entries;
};

// Reduces the manager's list to path and code in list order, so a single comparison covers order,
// duplicates and which failure was kept.
Entries entriesOf(const DeviceManager& manager)
{
    Entries entries;
    for (const auto& entry : manager.unreadDevices) entries.emplace_back(entry.path, entry.status.code);
    return entries;
}

// Paths are compared without regard to case, and the first failure recorded for a path wins, also
// between a finder and an extension.
TEST(UnreadDevices, EachPathOnceInTheOrderMetAndOnlyFromTheLatestScan)
{
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the finder throws after recording" : "the finder ends");
        // The second path repeats the first in upper case with code 5, so the expected list keeps
        // disk#a with 1117 and has no second entry.
        auto found = std::make_shared<Entries>(Entries{{"\\\\?\\disk#a", 1117}, {"\\\\?\\DISK#A", 5}, {"\\\\?\\disk#b", 5}});
        // The finder has already reported disk#b with 5, so the 1117 given here is ignored in the
        // first scan and SCSI2 comes last.
        auto extended = std::make_shared<Entries>(Entries{{"\\\\.\\SCSI2:", 1117}, {"\\\\?\\disk#b", 1117}});
        DeviceManager manager;
        manager.addDeviceFinder(RecordingFinder(found, throws));
        manager.addDeviceFinderExtension(RecordingExtension(extended));

        manager.scan();
        // The first failure of a path stands; what was found is listed all the same.
        EXPECT_EQ(entriesOf(manager), (Entries{{"\\\\?\\disk#a", 1117}, {"\\\\?\\disk#b", 5}, {"\\\\.\\SCSI2:", 1117}}));
        EXPECT_EQ(manager.devices.size(), 1u);

        // With the finder's entries gone, disk#b now shows the extension's 1117. A list carried
        // over from the first scan would still show 5.
        found->clear();
        manager.scan();
        EXPECT_EQ(entriesOf(manager), (Entries{{"\\\\.\\SCSI2:", 1117}, {"\\\\?\\disk#b", 1117}}));
        extended->clear();
        manager.scan();
        EXPECT_TRUE(manager.unreadDevices.empty());
        // The stored finder's own list must be emptied as well, or its old entries would come back
        // at the next scan.
        EXPECT_TRUE(manager.deviceFinders.front()->unreadDevices.empty());
    }
}

// A port's entry or a listed disk, as a finder would append it.
struct Listed {
    std::string path;
    // Empty means that the controller attribute is not set at all.
    std::string controller;
    // Path, target and logical unit; none for an entry of a whole controller.
    std::vector<std::uint8_t> address;
};

// Appends the listed entries and one disk that could not be read, with the device instance and
// controller the controller walk gave it.
class PlacedDiskFinder : public DeviceFinder {
public:
    PlacedDiskFinder(std::vector<Listed> listed, UnreadDevice disk)
        : DeviceFinder("PlacedDisk"), listed(std::move(listed)), disk(std::move(disk))
    {
    }
    void scan(DeviceList& devices) override
    {
        for (const auto& entry : listed) {
            auto device = std::make_shared<Device>();
            device->setAttributeString(attributes::DevicePath(), entry.path);
            // The list size grows with each device, giving QN0, QN1 and so on, so no two entries
            // look like the same drive by serial number.
            device->setAttributeString(attributes::SerialNumber(), "QN" + std::to_string(devices.size()));
            if (!entry.controller.empty()) device->setAttributeString(attributes::ControllerID(), entry.controller);
            // An address is written whole or not at all; an empty vector leaves all three
            // attributes missing, as for a bare port.
            if (entry.address.size() == 3) {
                device->setAttributeUInt8(attributes::PathID(), entry.address[0]);
                device->setAttributeUInt8(attributes::TargetID(), entry.address[1]);
                device->setAttributeUInt8(attributes::Lun(), entry.address[2]);
            }
            devices.push_back(std::move(device));
        }
        // Passes the whole entry, so its instance and controller IDs reach the manager along with
        // the path and status.
        addUnreadDevice(unreadDevices, disk);
    }
    std::unique_ptr<DeviceFinder> clone() const override { return std::make_unique<PlacedDiskFinder>(listed, disk); }

    std::vector<Listed> listed;
    UnreadDevice disk;
};

// The place is six digits, two each for path, target and logical unit: "000100" corresponds to the
// address {0, 1, 0}. It ends both the instance ID and the matching part of the path.
UnreadDevice diskBelow(const std::string& controller, const std::string& place)
{
    UnreadDevice disk;
    disk.path = "\\\\?\\scsi#disk&ven_nvme&prod_orvik#4&1a2b3c4d&0&" + place + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    disk.status = Status(1, 1117, "failed");
    disk.instanceId = "SCSI\\DISK&VEN_NVME&PROD_ORVIK\\4&1A2B3C4D&0&" + place;
    disk.controllerId = controller;
    return disk;
}

// An unread disk is attached to a listed entry when controller and address both match, or when the
// entry is the sole bare port of that controller with no disk listed below it. Otherwise it stays
// unread.
TEST(UnreadDevices, ADiskIsTheDriveOfThePortEntryAtItsPlaceAndOnlyThere)
{
    // The two IDs differ just in their last part, so a match needs the complete ID.
    const std::string mine = "PCI\\VEN_2B1A&DEV_F1A8\\3&11&0&20";
    const std::string other = "PCI\\VEN_2B1A&DEV_F1A8\\3&11&0&10";
    struct Case {
        const char* what;
        std::vector<Listed> listed;
        UnreadDevice disk;
        // The entry that lists the disk's drive; empty when the disk stays unread.
        std::string reachedBy;
    };
    // In the second case both entries share a controller and "000100" selects the one with target
    // 1. With two bare ports on one controller the choice would be ambiguous, so neither gets the
    // disk.
    const Case cases[] = {
        {"the bare port of its controller", {{"\\\\.\\SCSI3:", mine, {}}, {"\\\\.\\SCSI1:", other, {}}},
         diskBelow(mine, "000000"), "\\\\.\\SCSI3:"},
        {"the entry at its address among the port's drives",
         {{"\\\\.\\SCSI1:Kovald:0x86000000", mine, {0, 0, 0}}, {"\\\\.\\SCSI1:Kovald:0x86000100", mine, {0, 1, 0}}},
         diskBelow(mine, "000100"), "\\\\.\\SCSI1:Kovald:0x86000100"},
        {"only another controller's port", {{"\\\\.\\SCSI1:", other, {}}}, diskBelow(mine, "000000"), ""},
        {"an entry of its controller at another address", {{"\\\\.\\SCSI1:Kovald:0x86000000", mine, {0, 0, 0}}},
         diskBelow(mine, "000100"), ""},
        {"an entry of its controller with no address that is not the bare port",
         {{"\\\\.\\SCSI4:PATH0:TARGET1:", mine, {}}}, diskBelow(mine, "000000"), ""},
        {"the bare port beside a disk listed below the same controller",
         {{"\\\\.\\SCSI3:", mine, {}}, {"\\\\.\\PHYSICALDRIVE4", mine, {0, 1, 0}}}, diskBelow(mine, "000000"), ""},
        {"two bare ports that claim its controller", {{"\\\\.\\SCSI3:", mine, {}}, {"\\\\.\\SCSI5:", mine, {}}},
         diskBelow(mine, "000000"), ""},
        {"a disk whose controller is not known", {{"\\\\.\\SCSI3:", mine, {}}}, diskBelow("", "000000"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceManager manager;
        manager.addDeviceFinder(PlacedDiskFinder(c.listed, c.disk));
        manager.scan();
        // Attaching the disk must not add a device: the list holds the finder's entries and
        // nothing else.
        ASSERT_EQ(manager.devices.size(), c.listed.size());
        std::vector<std::string> reachedBy;
        for (const auto& record : manager.inventory) {
            // The disk counts as reached when its path is among the roads of a record that has a
            // device. The first road then names the entry that lists the drive.
            if (record.device && std::find(record.roads.begin(), record.roads.end(), c.disk.path) != record.roads.end()) {
                reachedBy.push_back(record.roads.front());
            }
        }
        if (c.reachedBy.empty()) {
            EXPECT_TRUE(reachedBy.empty());
            EXPECT_EQ(entriesOf(manager), (Entries{{c.disk.path, 1117}}));
        } else {
            // Comparing with a one-element vector also rules out a second record claiming the same
            // disk.
            EXPECT_EQ(reachedBy, std::vector<std::string>{c.reachedBy});
            EXPECT_TRUE(manager.unreadDevices.empty());
        }
    }
}

}  // namespace unread_devices_test_file
}  // namespace dravo::core
