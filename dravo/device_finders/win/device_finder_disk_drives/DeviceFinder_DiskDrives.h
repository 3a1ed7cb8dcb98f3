#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/device/DeviceFinder.h"
#include "platform/win/setupapi.h"
#include "platform/win/types.h"

namespace dravo::core {
class Connection;
class Device;
}  // namespace dravo::core

namespace dravo::device_finders::disk_drives {

// "DiskDrives": one device for every disk that Windows presents through the disk and the
// hidden Storage Spaces pool interface classes, with its block, generic-IOCTL and answering
// ATA/SCSI/SMART path, its pool members, partitions, controller and driver.
class DeviceFinder : public core::DeviceFinder {
public:
    static constexpr const char* NAME = "DiskDrives";

    // Device-instance id (made printable) to what is known of the controller behind it.
    using ControllerMap = std::map<std::string, core::AttributeCollection>;

    DeviceFinder();
    ~DeviceFinder() override;

    void scan(core::DeviceList& devices) override;
    std::unique_ptr<core::DeviceFinder> clone() const override;
    void copyFrom(const core::DeviceFinder& other) override;
    virtual void copyFrom(const DeviceFinder& other);

    // Physical scan: every disk of the interface classes that passes the prefix filter.
    void scanPhysicalDevices(core::DeviceList& devices);
    // Pool members reported by the storage management provider that the list lacks.
    void scanStorageSpaces(core::DeviceList& devices);

    // Registers the first transport whose test passes, chosen by the device's bus type.
    bool detectCommandPath(core::Device& device);
    bool detectATACommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection);
    bool detectRAIDCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection);
    bool detectSCSICommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection);
    bool detectUSBCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection);
    bool detectDefaultCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection);

    // The storage descriptor may report a shortened revision (the first 4 of 8 characters);
    // the revision field of the device-instance id in PNPString holds it whole.
    static void completeFirmware(core::Device& device);

    // Partitions: drive letters on each disk, "_" records for disks without one, and the
    // partition of the Windows directory marked OS.
    // A volume whose disks cannot be read is said (unreadDevices); a listed disk's own layout
    // is not, since its entry tells what could not be read of it.
    void scanLogicalDevices(core::DeviceList& devices);
    std::vector<std::uint32_t> findLogicalPhysicalNumbers(const std::string& letter);
    void findNonLetterPartition(core::Device& device);
    static void findOSPartition(core::DeviceList& devices);

    // Controllers and their installed drivers, matched to the devices by PNPString.
    void scanControllers(core::DeviceList& devices);
    ControllerMap findControllers();
    // The record of one storage port and of the devices below it.
    void addController(HDEVINFO set, SP_DEVINFO_DATA& info, const std::string& member, ControllerMap& map);
    core::AttributeCollection getControllerInfo(const std::string& instanceId);
    std::string readRegistryValue(HKEY key, const std::string& valueName);
    void matchControllers(const ControllerMap& controllers, core::DeviceList& devices);
    // The device instance and controller of each unread disk of this finder that the map hangs
    // below a controller.
    void placeUnreadDisks(const ControllerMap& controllers);
    void readQURXPortNumber(core::Device& device);

    bool logicalDeviceScan = false;
    bool acceptUSB = false;
    bool acceptIDE = true;
    bool acceptSCSI = true;
    bool acceptStorageDisk = true;
    bool storageDiskCheck = true;

    // A member's device-instance id, made printable, bounded by the size the call reports and
    // by the 1024-byte buffer (a driver may leave the text unterminated). False when the call
    // fails; the caller logs GetLastError.
    static bool readInstanceId(HDEVINFO set, SP_DEVINFO_DATA& info, std::string& instanceId);

    // Walks the present devices of one interface class and hands each member to `visit` with
    // the name it is said by ("<list>, member <n>"). A list that cannot be had, or a member that
    // cannot be read, is said under that name; only the walk's own end-of-list answer ends it
    // (and members that fail one after another, so a set whose every member fails ends too).
    // `logEnd`: whether each failed SetupDiEnumDeviceInfo, the end included, is logged.
    void walkDeviceSet(const GUID& interfaceClass, const std::string& list, bool logEnd,
                       const std::function<void(HDEVINFO, SP_DEVINFO_DATA&, const std::string&)>& visit);

private:
    bool acceptsInstanceId(const std::string& instanceId) const;
    // Steps from the instance id to the appended device; true when the device is a Storage
    // Spaces virtual disk that asks for the pool pass.
    // `member` names the member of the set in what is said when its instance id cannot be read.
    bool addPhysicalDevice(core::DeviceList& devices, HDEVINFO set, SP_DEVINFO_DATA& info, const GUID& interfaceClass,
                           const char* className, const std::string& member);
    // One candidate transport: built on the shared connection, kept only when its test passes.
    enum class Candidate { AtaMsft, AtaScsiMsft, ScsiMsft, SmartMsft };
    bool tryCandidates(core::Device& device, const std::shared_ptr<core::Connection>& connection,
                       const std::vector<Candidate>& candidates);
};

}  // namespace dravo::device_finders::disk_drives
