#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"

#include <iterator>

#include "dravo/core/Logging.h"
#include "dravo/core/device/Device.h"

namespace dravo::device_finders::disk_drives {

DeviceFinder::DeviceFinder() : core::DeviceFinder(NAME) {}

DeviceFinder::~DeviceFinder() = default;

std::unique_ptr<core::DeviceFinder> DeviceFinder::clone() const
{
    auto copy = std::make_unique<DeviceFinder>();
    copy->copyFrom(*this);
    return copy;
}

void DeviceFinder::copyFrom(const core::DeviceFinder& other)
{
    core::DeviceFinder::copyFrom(other);
}

void DeviceFinder::copyFrom(const DeviceFinder& other)
{
    if (&other == this) {
        return;
    }
    core::DeviceFinder::copyFrom(other);
    logicalDeviceScan = other.logicalDeviceScan;
    acceptUSB = other.acceptUSB;
    acceptIDE = other.acceptIDE;
    acceptSCSI = other.acceptSCSI;
    acceptStorageDisk = other.acceptStorageDisk;
    storageDiskCheck = other.storageDiskCheck;
}

void DeviceFinder::scan(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Scanning for drives";
    // Every duplicate test of this scan looks only at what this scan found, so the devices of
    // other finders never hide a disk.
    core::DeviceList found;
    scanPhysicalDevices(found);
    if (logicalDeviceScan) {
        scanLogicalDevices(found);
        findOSPartition(found);
    }
    scanControllers(found);
    devices.insert(devices.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

void DeviceFinder::scanPhysicalDevices(core::DeviceList&) {}

void DeviceFinder::completeFirmware(core::Device&) {}

bool DeviceFinder::detectCommandPath(core::Device&) { return false; }

bool DeviceFinder::detectATACommandPath(core::Device&, const std::shared_ptr<core::Connection>&) { return false; }

bool DeviceFinder::detectRAIDCommandPath(core::Device&, const std::shared_ptr<core::Connection>&) { return false; }

bool DeviceFinder::detectSCSICommandPath(core::Device&, const std::shared_ptr<core::Connection>&) { return false; }

bool DeviceFinder::detectUSBCommandPath(core::Device&, const std::shared_ptr<core::Connection>&) { return false; }

bool DeviceFinder::detectDefaultCommandPath(core::Device&, const std::shared_ptr<core::Connection>&) { return false; }

bool DeviceFinder::tryCandidates(core::Device&, const std::shared_ptr<core::Connection>&, const std::vector<Candidate>&)
{
    return false;
}

}  // namespace dravo::device_finders::disk_drives
