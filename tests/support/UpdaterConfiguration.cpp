#include "tests/support/UpdaterConfiguration.h"

#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"

namespace dravo::testsupport {

void configureLikeUpdater(core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    // The product identifier and the extensions "CSMI", "LSI::Win" and "NVME" join here, in
    // that order around the finder, as their classes are built.
    device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
}

}  // namespace dravo::testsupport
