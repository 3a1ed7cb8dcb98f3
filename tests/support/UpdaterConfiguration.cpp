#include "tests/support/UpdaterConfiguration.h"

#include <memory>

#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/Files.h"
#include "dravo/core/device/System.win.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"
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
    device_finders::disk_drives::DeviceFinder diskDrives;
    diskDrives.logicalDeviceScan = true;
    manager.addDeviceFinder(diskDrives);
    manager.addDeviceFinderExtension(device_finder_extensions::csmi::DeviceFinderExtension());
    manager.addDeviceFinderExtension(device_finder_extensions::lsi::DeviceFinderExtension());
    // The adapter library is used only where it lies beside the program.
    const std::string lsiLibraryPath =
        core::getModuleDirectory() + device_finder_extensions::lsi::DeviceFinderExtension::LIBRARY_FILE;
    if (core::files::fileExists(lsiLibraryPath)) {
        auto stored = std::dynamic_pointer_cast<device_finder_extensions::common::lsi::DeviceFinderExtension>(
            manager.getDeviceFinderExtension(device_finder_extensions::lsi::DeviceFinderExtension::NAME));
        if (stored) {
            stored->lsiLibraryPath = {lsiLibraryPath};
        }
    }
    device_finder_extensions::nvme::DeviceFinderExtension nvme;
    nvme.inboxDriverPath = true;
    manager.addDeviceFinderExtension(nvme);
}

}  // namespace dravo::testsupport
