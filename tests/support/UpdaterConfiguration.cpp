#include "tests/support/UpdaterConfiguration.h"

#include <memory>

#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

namespace dravo::testsupport {

void configureLikeUpdater(core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    manager.productIdentifiers.push_back(
        std::make_shared<features::product_identifiers::quarnell_ssd::ProductIdentifier>());
    // The extensions "CSMI" and "LSI::Win" join after the finder and before "NVME", in that
    // order, as their classes are built.
    device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
    device_finder_extensions::nvme::DeviceFinderExtension nvme;
    nvme.inboxDriverPath = true;
    manager.addDeviceFinderExtension(nvme);
}

}  // namespace dravo::testsupport
