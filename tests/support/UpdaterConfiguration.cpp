#include "tests/support/UpdaterConfiguration.h"

#include <memory>

#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"

namespace dravo::testsupport {

void configureLikeUpdater(core::DeviceManager& manager)
{
    manager.identifyDevices = true;
    manager.productIdentifiers.push_back(
        std::make_shared<features::product_identifiers::quarnell_ssd::ProductIdentifier>());
    // The extension "LSI::Win" joins after "CSMI" and before "NVME" once its class is built.
    device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
    manager.addDeviceFinderExtension(device_finder_extensions::csmi::DeviceFinderExtension());
    device_finder_extensions::nvme::DeviceFinderExtension nvme;
    nvme.inboxDriverPath = true;
    manager.addDeviceFinderExtension(nvme);
}

}  // namespace dravo::testsupport
