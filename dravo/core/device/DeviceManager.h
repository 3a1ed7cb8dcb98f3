#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/device/DeviceFinder.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {

class Device;
class ProductIdentifier;

// Kinds of the device lookup besides "Index", "SerialNumber" and "Path"; compared exactly.
namespace lookup {
inline const std::string CSMI_IDENTIFIERS = "CSMIIdentifiers";
inline const std::string DRIVE_ID = "DriveId";
inline const std::string DRIVE_LETTER = "DriveLetter";
inline const std::string GENERIC = "Generic";
}  // namespace lookup

// One record of the scan's inventory: a listed drive with every road that reached it (its
// DevicePath first, then the paths of the entries that turned out to be the same drive), or a
// device that could not be read, with why.
struct InventoryRecord {
    // The listed drive; empty for a device that could not be read.
    std::shared_ptr<Device> device;
    std::vector<std::string> roads;
    // Why the device could not be read; success for a listed drive.
    Status status;
};
using Inventory = std::vector<InventoryRecord>;

// The one list of the machine's drives. A scan runs every finder, then every extension by
// ascending priority, on one found-device list, then orders, identifies, numbers and logs the
// devices and drops LSI-attached copies of drives the system also shows as disks.
//
// The lists are public: the owner appends product identifiers, sets identifyDevices and reads
// devices directly. Nothing here locks; the owner serialises scans and lookups.
class DeviceManager {
public:
    using DeviceFinderList = std::vector<std::shared_ptr<DeviceFinder>>;
    using DeviceFinderExtensionList = std::vector<std::shared_ptr<DeviceFinderExtension>>;
    using ProductIdentifierList = std::vector<std::shared_ptr<ProductIdentifier>>;

    DeviceManager();
    // Members go in reverse declaration order: devices first, finders last.
    virtual ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Rebuilds devices from nothing. A finder, extension or identification that throws is
    // logged and the scan goes on with what was found.
    virtual void scan();

    // Stores a clone; an entry of exactly the same name is dropped first, so re-registering a
    // name replaces it and moves it to the end.
    void addDeviceFinder(const DeviceFinder& finder);
    void addDeviceFinderExtension(const DeviceFinderExtension& extension);
    // The stored clone itself (exact name), so changes reach the next scan; empty when absent.
    std::shared_ptr<DeviceFinderExtension> getDeviceFinderExtension(std::string name) const;

    // Drops an LSI-path device whose serial number a non-LSI device, or an earlier kept LSI
    // device, also has; renumbers (and identifies again) when something was dropped.
    void removeDuplicateLSIDevices();

    // Lookups: the first device of devices that matches, empty when none. A device whose key
    // attribute is absent or empty never matches, and an empty text selects nothing.
    std::shared_ptr<Device> findDeviceByIndex(std::int32_t index) const;
    // Ignoring case, nothing trimmed.
    std::shared_ptr<Device> findDeviceBySerialNumber(std::string serialNumber) const;
    // DevicePath ignoring case.
    std::shared_ptr<Device> findDeviceByPath(std::string path) const;
    // A partition whose Path is exactly the letter.
    std::shared_ptr<Device> findDeviceByDriveLetter(std::string letter) const;
    // PNPString exactly equal to the id after an interface path ("\\?\...#{guid}") is rewritten
    // to its device-instance form and upper-cased.
    std::shared_ptr<Device> findDeviceByDriveId(std::string driveId) const;
    // A CSMI device on the port whose 8 SASAddress bytes, read little-endian, are the address.
    std::shared_ptr<Device> findDeviceByCSMIIdentifiers(std::int32_t scsiPortNumber, std::uint64_t sasAddress) const;
    // The device the selector names: its name is the kind ("Index", "SerialNumber",
    // "CSMIIdentifiers", "DriveId", "DriveLetter", "Path", "Generic"; exact), its value the text.
    std::shared_ptr<Device> GetDevice(const Attribute& selector) const;
    // Removes the entry holding this very object and renumbers Index from 0 either way.
    bool removeDevice(const std::shared_ptr<Device>& device);

    DeviceFinderList deviceFinders;
    DeviceFinderExtensionList deviceFinderExtensions;
    ProductIdentifierList productIdentifiers;
    DeviceList devices;
    // The disks and controllers of the last scan that could not be read, in the order the
    // finders and extensions met them, one entry per path: only those that no road or retry of
    // the scan read in the end.
    UnreadDeviceList unreadDevices;
    // The disks of the last scan whose own road failed while their drive is listed through its
    // port: not unread, but the list stands otherwise than a scan that read them would order it
    // (the drive at its port's place, not its disk's), so a position may name another drive.
    UnreadDeviceList readAtTheirPort;
    // One record per device the last scan met: the devices in their order, then the unread
    // devices. A drive that turns and selectors must find again is known by what its record's
    // device read (SerialNumber, ModelNumber, PNPString, SCSIPortNumber, TargetID, Lun).
    Inventory inventory;
    bool identifyDevices = false;

private:
    // Moves a finder's or extension's entries into unreadDevices.
    void takeUnreadDevices(UnreadDeviceList& unread);
    // One drive, one entry: an entry that could not be identified and reads the serial number
    // and model of an identified entry is that drive reached another way; it leaves the list
    // and its path becomes one of the identified entry's roads.
    void mergeEntriesOfOneDrive(std::vector<std::vector<std::string>>& roads);
    // Drops the unread devices that a listed drive's road names, and builds the inventory.
    void settleInventory(const std::vector<std::vector<std::string>>& roads);
    // The one identified entry that a port reached at the unread disk's place: below the
    // controller the disk hangs below, at the address its device instance names, or the bare
    // port of that whole controller when no disk below it is listed. end() unless exactly one.
    Inventory::iterator portEntryOfDisk(const UnreadDevice& disk);
    // The listed entry that the finder or extension told to be the disk's drive (listedAs).
    Inventory::iterator listedAs(const UnreadDevice& disk);
    // Identifies one device under the guard; what it throws is logged.
    void identifyGuarded(Device& device, std::size_t position) const;
    // Writes the device's attributes, partitions, command sets and paths to the log.
    static void logDevice(const Device& device);
};

}  // namespace dravo::core
