#pragma once

namespace dravo::core {
class Device;
}

namespace dravo::device_finders {

// Marks an NVMe drive that the chipset RAID driver's own NVMe interface reaches with the driver
// family its controller's service names ("IsCommandPathNVMeQurx" for qurxsvc, else
// "IsCommandPathNVMeQuarnell" for quarnvm): the firmware update's rules for old drivers of a
// family depend on it. A device without a "ControllerService" gets neither mark.
void markNVMeDriverFamily(core::Device& device);

}  // namespace dravo::device_finders
