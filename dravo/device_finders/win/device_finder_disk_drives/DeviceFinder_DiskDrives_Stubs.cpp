// Placeholders for the Storage Spaces, partition and controller steps until their own sources
// replace them; each does nothing, so a scan lists the physical disks alone.
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"

#include "dravo/core/Logging.h"

namespace dravo::device_finders::disk_drives {

void DeviceFinder::scanStorageSpaces(core::DeviceList&)
{
    DRAVO_FUNCTION_TRACE();
}

void DeviceFinder::scanLogicalDevices(core::DeviceList&) {}

std::vector<std::uint32_t> DeviceFinder::findLogicalPhysicalNumbers(const std::string&) { return {}; }

void DeviceFinder::findNonLetterPartition(core::Device&) {}

void DeviceFinder::findOSPartition(core::DeviceList&) {}

void DeviceFinder::scanControllers(core::DeviceList&) {}

DeviceFinder::ControllerMap DeviceFinder::findControllers() { return {}; }

core::AttributeCollection DeviceFinder::getControllerInfo(const std::string&) { return {}; }

std::string DeviceFinder::readRegistryValue(HKEY, const std::string&) { return {}; }

void DeviceFinder::matchControllers(const ControllerMap&, core::DeviceList&) {}

void DeviceFinder::readQURXPortNumber(core::Device&) {}

}  // namespace dravo::device_finders::disk_drives
