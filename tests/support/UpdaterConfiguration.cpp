#include "tests/support/UpdaterConfiguration.h"

#include <memory>

#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

namespace dravo::testsupport {

void configureLikeUpdater(core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    manager.productIdentifiers.push_back(
        std::make_shared<features::product_identifiers::quarnell_ssd::ProductIdentifier>());
    // The extensions "CSMI", "LSI::Win" and "NVME" join after the finder, in that order, as
    // their classes are built.
    device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
}

}  // namespace dravo::testsupport
